#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace background_task_detail
{
// Ring samples are written on the audio thread while the worker may be copying an older part of the
// same ring. Relaxed atomic accesses make that sharing well-defined without a lock; on x86 they are
// plain moves.
inline void storeSample(float& destination, float value) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __atomic_store(&destination, &value, __ATOMIC_RELAXED);
#else
    destination = value;
#endif
}

inline float loadSample(const float& source) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    float value;
    __atomic_load(&source, &value, __ATOMIC_RELAXED);
    return value;
#else
    return source;
#endif
}
} // namespace background_task_detail

// Hands a continuous multichannel signal from the audio thread to an analysis on a worker thread.
// The audio thread appends every block to per-channel rings and publishes the write position; the
// worker (scheduled by Base) copies the newest window of each channel and passes it to runTask().
//
// prepare(), reset(), setShouldBeRunning() and the destructor are serialised by one mutex, so a
// task is never registered while its buffers are rebuilt. pushSamples() and performTask() take no
// lock and allocate nothing.
template <typename Base>
class AudioUIBackgroundTask : public Base
{
    static_assert(std::atomic<int>::is_always_lock_free, "the audio thread publishes its position lock-free");

public:
    // One channel's ring, stored twice in a row: positions j and L + j always hold the same sample,
    // so a window of up to L samples ending anywhere in the ring is one contiguous run.
    struct ChannelRingBuffer
    {
        std::vector<float> samples;
        int writePosition = 0;

        int length() const noexcept { return static_cast<int>(samples.size() / 2); }

        void writeSamples(const float* source, int numSamples) noexcept
        {
            if (source != nullptr)
                write(numSamples, [source](int i) { return source[i]; });
        }

        void writeSilence(int numSamples) noexcept
        {
            write(numSamples, [](int) { return 0.0f; });
        }

        void zero() noexcept
        {
            for (auto& sample : samples)
                background_task_detail::storeSample(sample, 0.0f);
            writePosition = 0;
        }

    private:
        template <typename SampleAt>
        void write(int numSamples, SampleAt sampleAt) noexcept
        {
            const int ringLength = length();
            if (ringLength <= 0 || numSamples <= 0)
                return;

            // A push longer than the ring keeps only its newest L samples; the position still moves
            // by the whole push, as if every sample had been written.
            int first = 0;
            if (numSamples > ringLength)
            {
                first = numSamples - ringLength;
                writePosition =
                    static_cast<int>((static_cast<std::int64_t>(writePosition) + first) % ringLength);
            }
            const int count = numSamples - first;

            const int start = writePosition;
            const int beforeEnd = std::min(count, ringLength - start);
            for (int i = 0; i < beforeEnd; ++i)
                storeTwice(start + i, sampleAt(first + i));
            for (int i = beforeEnd; i < count; ++i)
                storeTwice(i - beforeEnd, sampleAt(first + i));

            writePosition = (start + count) % ringLength;
        }

        void storeTwice(int position, float value) noexcept
        {
            const auto index = static_cast<size_t>(position);
            background_task_detail::storeSample(samples[index], value);
            background_task_detail::storeSample(samples[index + samples.size() / 2], value);
        }
    };

    AudioUIBackgroundTask() = default;

    ~AudioUIBackgroundTask() override
    {
        const std::lock_guard<std::mutex> lock(controlMutex);
        this->unregisterFromThread();
    }

    // Leaves the worker thread, rebuilds rings and window, and rejoins when running is wanted.
    // A sample rate that is not positive, no channels or an empty ring leave the task unprepared:
    // it then ignores pushes and is never registered.
    void prepare(double sampleRate, int samplesPerBlock, int numChannels)
    {
        const std::lock_guard<std::mutex> lock(controlMutex);
        this->unregisterFromThread();
        prepared.exchange(false);
        intervalMs = -1;

        if (!(sampleRate > 0.0 && std::isfinite(sampleRate)) || numChannels < 1)
        {
            discardBuffers();
            return;
        }

        prepareTask(sampleRate, samplesPerBlock, samplesToProcess, intervalMs);
        samplesToProcess = std::max(samplesToProcess, 0);

        const auto ringLength = 2 * static_cast<std::int64_t>(std::max(samplesToProcess, samplesPerBlock));
        if (ringLength < 1 || ringLength > maxRingLength)
        {
            discardBuffers();
            return;
        }

        ChannelRingBuffer emptyRing;
        emptyRing.samples.assign(static_cast<size_t>(2 * ringLength), 0.0f);
        rings.assign(static_cast<size_t>(numChannels), emptyRing);
        analysisBuffer.setSize(numChannels, samplesToProcess);

        if (intervalMs < 0)
            intervalMs = static_cast<int>(std::min(static_cast<double>(ringLength) / sampleRate * 1000.0,
                                                   static_cast<double>(std::numeric_limits<int>::max())));

        publishedPosition.exchange(0);
        prepared.exchange(true);

        if (shouldBeRunning.load())
            this->registerWithThread();
    }

    // Zeroes the rings and the published position, then resets the task's own state.
    void reset()
    {
        const std::lock_guard<std::mutex> lock(controlMutex);
        for (auto& ring : rings)
            ring.zero();
        publishedPosition.exchange(0);
        resetTask();
    }

    // Audio thread. Appends each channel of the block to its ring and publishes the position.
    // Before a successful prepare there are no rings and the block is ignored; channels beyond the
    // prepared ones are ignored; rings the block does not cover advance with silence, so every ring
    // stays aligned with the published position.
    void pushSamples(const juce::AudioBuffer<float>& buffer) noexcept
    {
        if (rings.empty())
            return;

        const int numSamples = buffer.getNumSamples();
        const auto numPushed =
            static_cast<size_t>(std::min(buffer.getNumChannels(), static_cast<int>(rings.size())));
        for (size_t c = 0; c < numPushed; ++c)
            rings[c].writeSamples(buffer.getReadPointer(static_cast<int>(c)), numSamples);
        for (size_t c = numPushed; c < rings.size(); ++c)
            rings[c].writeSilence(numSamples);

        publishedPosition.exchange(rings.front().writePosition, std::memory_order_acq_rel);
    }

    // Records whether the owner wants the analysis; a task that is not prepared yet is registered
    // by its next prepare.
    void setShouldBeRunning(bool shouldRun)
    {
        const std::lock_guard<std::mutex> lock(controlMutex);
        shouldBeRunning.exchange(shouldRun);

        if (!shouldRun)
            this->unregisterFromThread();
        else if (prepared.load() && !this->isRegisteredWithThread())
            this->registerWithThread();
    }

    // Worker thread: copies the newest window of every channel and analyses it.
    int performTask() override
    {
        analysisBuffer.clear();

        // One read of the position for all channels.
        const int windowStart = publishedPosition.load(std::memory_order_acquire) - samplesToProcess;
        const int numChannels = std::min(analysisBuffer.getNumChannels(), static_cast<int>(rings.size()));

        if (samplesToProcess > 0)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto& ring = rings[static_cast<size_t>(c)];
                const int ringLength = ring.length();
                int start = windowStart % ringLength;
                if (start < 0)
                    start += ringLength;

                const float* source = ring.samples.data() + start;
                float* destination = analysisBuffer.getWritePointer(c);
                for (int i = 0; i < samplesToProcess; ++i)
                    destination[i] = background_task_detail::loadSample(source[i]);
            }
        }

        runTask(analysisBuffer);
        return intervalMs;
    }

protected:
    // Sets the window length and the interval between analyses (a negative interval is replaced by
    // the ring's duration) and prepares the task's own state. Runs while the task is unregistered.
    virtual void prepareTask(double sampleRate, int samplesPerBlock, int& windowLength,
                             int& analysisIntervalMs) = 0;
    // Called by reset(), which leaves a running task registered: an override may run alongside runTask.
    virtual void resetTask() {}
    // Worker thread: the analysis of one window (channels x window length).
    virtual void runTask(const juce::AudioBuffer<float>& window) = 0;

private:
    // Ring positions run up to 2 L and must fit an int.
    static constexpr std::int64_t maxRingLength = std::numeric_limits<int>::max() / 2;

    void discardBuffers()
    {
        rings.clear();
        analysisBuffer.setSize(0, 0);
        samplesToProcess = 0;
        publishedPosition.exchange(0);
    }

    std::vector<ChannelRingBuffer> rings;
    std::atomic<int> publishedPosition{0};
    std::atomic<bool> shouldBeRunning{false};
    std::atomic<bool> prepared{false};
    int samplesToProcess = 0;
    int intervalMs = 0;
    juce::AudioBuffer<float> analysisBuffer;

    std::mutex controlMutex;
};
