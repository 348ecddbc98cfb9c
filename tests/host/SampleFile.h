#pragma once

// The sample files the host tests exchange with krs_host_direct_render: "KRSF", channel count and
// sample count (int32), then each channel's floats, bit for bit. Only juce_core, because the helper
// links the plug-in's JUCE, whose WAV support would drag in codec libraries.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace krs::hosttest
{
inline bool writeSampleFile(const juce::File& file, const juce::AudioBuffer<float>& samples)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    out.write("KRSF", 4);
    out.writeInt(samples.getNumChannels());
    out.writeInt(samples.getNumSamples());
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        out.write(samples.getReadPointer(channel),
                  sizeof(float) * static_cast<size_t>(samples.getNumSamples()));
    out.flush();
    return out.getStatus().wasOk();
}

inline bool readSampleFile(const juce::File& file, juce::AudioBuffer<float>& samples)
{
    juce::FileInputStream in(file);
    char magic[4] = {};
    if (!in.openedOk() || in.read(magic, 4) != 4 || juce::String(magic, 4) != "KRSF")
        return false;
    const int numChannels = in.readInt();
    const int numSamples = in.readInt();
    const auto bytes = static_cast<juce::int64>(sizeof(float)) * numChannels * numSamples;
    if (numChannels < 1 || numChannels > 2 || numSamples < 0 || in.getNumBytesRemaining() != bytes)
        return false;
    samples.setSize(numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto channelBytes = static_cast<int>(sizeof(float)) * numSamples;
        if (in.read(samples.getWritePointer(channel), channelBytes) != channelBytes)
            return false;
    }
    return true;
}
} // namespace krs::hosttest
