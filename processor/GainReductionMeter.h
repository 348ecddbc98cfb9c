#pragma once

#include "AudioUIBackgroundTask.h"
#include "TimeSliceBackgroundTask.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// The editor's gain-reduction dial. Its analysis task is nested here because the processor owns
// one; the display itself is the editor's.
class GainReductionMeter : public juce::Component, public juce::Timer
{
public:
    // Follows the level entering the model (window channel 0) and after the model section (channel
    // 1) and publishes 20 log10(out / in^1.3) in dB, floored at -100 and 0 while the input is silent.
    struct BackgroundTask : public AudioUIBackgroundTask<background_task_detail::TimeSliceBackgroundTask>
    {
        BackgroundTask();
        ~BackgroundTask() override;

        float getGainReductionDb() const noexcept;

        void prepareTask(double sampleRate, int samplesPerBlock, int& windowLength,
                         int& analysisIntervalMs) override;
        void runTask(const juce::AudioBuffer<float>& window) override;

        std::atomic<float> gainReductionDb{0.0f};
        juce::dsp::BallisticsFilter<float> ballistics;

        JUCE_DECLARE_NON_COPYABLE(BackgroundTask)
    };

    explicit GainReductionMeter(BackgroundTask& task);
    ~GainReductionMeter() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    BackgroundTask& backgroundTask;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> meterSmoother;

    JUCE_DECLARE_NON_COPYABLE(GainReductionMeter)
};
