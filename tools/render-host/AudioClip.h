#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace krs::host
{
// A WAV file's samples and rate.
struct AudioClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;

    // False with the reason in error when the file cannot be read as WAV.
    static bool read(const juce::File& file, AudioClip& clip, juce::String& error);

    // Writes 32-bit float WAV, so nothing the plug-in produces is rounded or clipped.
    bool write(const juce::File& file, juce::String& error) const;
};
} // namespace krs::host
