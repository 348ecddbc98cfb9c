#pragma once

// What both fuzz targets share: a sandboxed HOME, JUCE initialised once, one processor for the whole
// run, and the checks made after every input.

#include "MaravelAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace krs::fuzz
{
// A JUCE assertion means JUCE met something it was not meant to see: a failure, with the input kept.
class AssertionsAbort final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        std::fputs(message.toRawUTF8(), stderr);
        std::fputc('\n', stderr);
        if (message.contains("JUCE Assertion failure"))
            std::abort();
    }
};

struct Harness
{
    Harness()
    {
        char pathTemplate[] = "/tmp/krs6x-fuzz-home-XXXXXX";
        if (mkdtemp(pathTemplate) == nullptr)
            std::abort();
        home = juce::File(pathTemplate);
        setenv("HOME", pathTemplate, 1);
        juce::Logger::setCurrentLogger(&logger);
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        processor = std::make_unique<MaravelAudioProcessor>();
        processor->getStateInformation(initialState);
    }

    ~Harness()
    {
        processor.reset();
        juceInitialiser.reset();
        juce::Logger::setCurrentLogger(nullptr);
        home.deleteRecursively();
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        return block;
    }

    void restoreInitialState()
    {
        processor->setStateInformation(initialState.getData(), static_cast<int>(initialState.getSize()));
    }

    // Whatever the input did: every parameter holds a number in its range, and the state it left is a
    // block that the processor takes back as it is.
    void checkState()
    {
        for (auto* parameter : processor->getParameters())
        {
            const auto value = parameter->getValue();
            if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            {
                std::fprintf(stderr, "parameter %s holds %g\n", parameter->getName(100).toRawUTF8(),
                             static_cast<double>(value));
                std::abort();
            }
        }

        const auto after = state();
        processor->setStateInformation(after.getData(), static_cast<int>(after.getSize()));
        if (state() != after)
        {
            std::fputs("the state block does not restore itself\n", stderr);
            std::abort();
        }
    }

    AssertionsAbort logger;
    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<MaravelAudioProcessor> processor;
    juce::MemoryBlock initialState;
};

inline Harness& harness()
{
    static Harness instance;
    return instance;
}
} // namespace krs::fuzz
