/*
 * Loads a whole WAV file into a float buffer and writes such a buffer back. Both directions open a
 * stream, hand it to a JUCE reader or writer, and report failure as false with a message naming
 * the file. The clip is filled in place, so after a failed read of the samples it may already have
 * its new size and rate.
 */
#include "AudioClip.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace krs::host
{
bool AudioClip::read(const juce::File& file, AudioClip& clip, juce::String& error)
{
    // No stream at all for a folder on Windows (Linux opens one that fails to read); the reader
    // must not be handed a null stream.
    auto stream = file.createInputStream();
    juce::WavAudioFormat wav;
    // The stream is released to createReaderFor, which deletes it itself when the data is not WAV,
    // as the true asks.
    std::unique_ptr<juce::AudioFormatReader> reader(
        stream != nullptr ? wav.createReaderFor(stream.release(), true) : nullptr);
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as a WAV file";
        return false;
    }
    // The reader counts samples in 64 bits but an AudioBuffer takes an int, so the length is
    // checked before the cast below.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = file.getFullPathName() + " is too long";
        return false;
    }

    const auto length = static_cast<int>(reader->lengthInSamples);
    clip.samples.setSize(static_cast<int>(reader->numChannels), length);
    clip.sampleRate = reader->sampleRate;
    if (!reader->read(&clip.samples, 0, length, 0, true, true))
    {
        error = "cannot read the samples of " + file.getFullPathName();
        return false;
    }
    return true;
}

bool AudioClip::write(const juce::File& file, juce::String& error) const
{
    // A JUCE output stream opens an existing file at its end, so without this the new WAV would be
    // appended to the old one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // The stream is only lent here: if no writer comes back, the unique_ptr still closes it.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(samples.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write WAV to " + file.getFullPathName();
        return false;
    }
    stream.release(); // the writer owns it now

    if (!writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }
    return true;
}
} // namespace krs::host
