#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Keeps every parameter of a processor finite: a host that sends a NaN or infinite normalised value
// gets the value the parameter held before put back at once, before the value-tree state takes it.
// That relies on JUCE telling a parameter's listeners in reverse order of registration: the guard
// registers after the value-tree state, so it is told first. Real-time safe (atomics only).
class FiniteParameterGuard final : private juce::AudioProcessorParameter::Listener
{
public:
    FiniteParameterGuard() = default;
    ~FiniteParameterGuard() override;

    // Starts watching every parameter of the processor; call once, after all of them exist.
    void watch(juce::AudioProcessor& processor);

private:
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<float>[]> lastFiniteValues; // normalised, by parameter index

    JUCE_DECLARE_NON_COPYABLE(FiniteParameterGuard)
};
