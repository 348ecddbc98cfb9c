// The rings and windows of the audio-to-UI task, driven from the test thread: the worker thread is
// never started here, performTask() is called directly.

#include "RecordingTask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using krs::test::RecordingTask;
using Ring = RecordingTask::ChannelRingBuffer;

// The vector is twice the ring's length because every sample is stored at index j and again at
// length + j, so a run that crosses the end of the first copy can be read on into the second.
Ring makeRing(int length)
{
    Ring ring;
    ring.samples.assign(static_cast<size_t>(2 * length), 0.0f);
    return ring;
}

// Counts up in steps of one. Small whole numbers are exact in a float, so the tests can compare
// with == and read a sample's age from its value.
std::vector<float> ramp(int count, float first)
{
    std::vector<float> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return values;
}

// The ring's content in time order, oldest first, read from its first copy.
std::vector<float> inTimeOrder(const Ring& ring)
{
    // In a full ring, writePosition is the slot overwritten next, so it holds the oldest sample.
    // With length 8 and position 3, the indices read are 3, 4, 5, 6, 7, 0, 1, 2.
    const int length = ring.length();
    std::vector<float> values;
    for (int i = 0; i < length; ++i)
        values.push_back(ring.samples[static_cast<size_t>((ring.writePosition + i) % length)]);
    return values;
}

// Returns void because ASSERT_EQ needs that. A mismatch ends only this helper, at the first bad
// position, and the calling test carries on.
void expectBothCopiesEqual(const Ring& ring)
{
    const auto length = static_cast<size_t>(ring.length());
    for (size_t j = 0; j < length; ++j)
        ASSERT_EQ(ring.samples[j], ring.samples[length + j]) << "position " << j;
}

// A buffer of numChannels channels; channel c holds first + 1000 c, first + 1000 c + 1, ...
juce::AudioBuffer<float> block(int numChannels, int numSamples, float first)
{
    // The step of 1000 between channels makes swapped or mixed channels show up in the expected
    // values.
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(c, i, first + 1000.0f * static_cast<float>(c) + static_cast<float>(i));
    return buffer;
}

std::vector<float> windowChannel(const RecordingTask& task, int channel)
{
    const auto* data = task.lastWindow.getReadPointer(channel);
    // Two pointers cannot become floats, so the braces pick the iterator-range constructor and
    // copy the channel rather than making a two-element list.
    return {data, data + task.lastWindow.getNumSamples()};
}

TEST(ChannelRingBuffer, WrappingPushLandsInBothCopies)
{
    auto ring = makeRing(8);
    const auto first = ramp(6, 1.0f);
    const auto second = ramp(5, 7.0f); // starts at 6, wraps after two samples
    ring.writeSamples(first.data(), 6);
    ring.writeSamples(second.data(), 5);

    // The second push fills 6, 7, 0, 1, 2 and stops at (6 + 5) % 8 = 3. Samples 1 to 3 are
    // overwritten, which leaves 4 to 11.
    EXPECT_EQ(ring.writePosition, 3);
    expectBothCopiesEqual(ring);
    EXPECT_EQ(inTimeOrder(ring), (std::vector<float>{4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(ChannelRingBuffer, PushEndingExactlyAtTheEndWrapsThePositionOnly)
{
    auto ring = makeRing(8);
    const auto values = ramp(8, 1.0f);
    ring.writeSamples(values.data(), 5);
    ring.writeSamples(values.data() + 5, 3);

    // 5 + 3 reaches the length exactly, so the position must read 0 and not 8, with no sample
    // overwritten.
    EXPECT_EQ(ring.writePosition, 0);
    expectBothCopiesEqual(ring);
    EXPECT_EQ(inTimeOrder(ring), values);
}

TEST(ChannelRingBuffer, EmptyPushChangesNothing)
{
    auto ring = makeRing(8);
    const auto values = ramp(5, 1.0f);
    ring.writeSamples(values.data(), 5);
    const auto before = ring.samples;

    // A zero count and a null source must each leave both the samples and the position alone, even
    // when the null comes with a count of 4.
    ring.writeSamples(values.data(), 0);
    ring.writeSamples(nullptr, 4);

    EXPECT_EQ(ring.samples, before);
    EXPECT_EQ(ring.writePosition, 5);
}

TEST(ChannelRingBuffer, PushLongerThanTheRingKeepsItsNewestSamples)
{
    auto ring = makeRing(8);
    const auto values = ramp(21, 1.0f);
    ring.writeSamples(values.data(), 2);
    ring.writeSamples(values.data() + 2, 19);

    // The position moves by the full 19 samples, not by the 8 that are kept: 2 + 19 = 21, and 21 %
    // 8 = 5. Sample 14, the oldest one left, sits at index 5.
    EXPECT_EQ(ring.writePosition, 21 % 8);
    expectBothCopiesEqual(ring);
    EXPECT_EQ(inTimeOrder(ring), (std::vector<float>{14, 15, 16, 17, 18, 19, 20, 21}));
}

TEST(AudioUIBackgroundTask, WindowHoldsTheLastSamplesPushedAcrossTheWrap)
{
    RecordingTask task(4);
    task.prepare(48000.0, 8, 2); // ring length 16
    // The second block starts at 10, puts 11 to 16 in the last six slots and 17 to 20 in slots 0
    // to 3.
    for (float first : {1.0f, 11.0f})
        task.pushSamples(block(2, 10, first)); // the second block wraps at 16

    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), (std::vector<float>{17, 18, 19, 20}));
    EXPECT_EQ(windowChannel(task, 1), (std::vector<float>{1017, 1018, 1019, 1020}));

    // An empty push does not move the window, and running the task does not use up samples, so the
    // same window comes back.
    task.pushSamples(block(2, 0, 500.0f));
    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), (std::vector<float>{17, 18, 19, 20}));
}

TEST(AudioUIBackgroundTask, FirstWindowAfterPrepareOrResetReadsZeros)
{
    RecordingTask task(4);
    const std::vector<float> zeros(4, 0.0f);

    task.prepare(48000.0, 8, 2);
    task.pushSamples(block(2, 13, 1.0f));
    task.prepare(48000.0, 8, 2); // same sizes: the rings must still start empty
    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), zeros);
    EXPECT_EQ(windowChannel(task, 1), zeros);

    task.pushSamples(block(2, 13, 1.0f));
    // Unlike a failed prepare, reset keeps the task prepared: the push after it is accepted
    // without another prepare.
    task.reset();
    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), zeros);
    EXPECT_EQ(windowChannel(task, 1), zeros);

    // The window covers slots 14, 15, 0 and 1, and the first two are still cleared.
    task.pushSamples(block(2, 2, 1.0f)); // the window now ends at position 2, after two zeros
    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), (std::vector<float>{0, 0, 1, 2}));
}

TEST(AudioUIBackgroundTask, PushLongerThanTheRingGivesTheNewestWindow)
{
    RecordingTask task(4);
    task.prepare(48000.0, 8, 1); // ring length 16
    task.pushSamples(block(1, 3, 1.0f));
    task.pushSamples(block(1, 45, 4.0f));
    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), (std::vector<float>{45, 46, 47, 48}));
}

TEST(AudioUIBackgroundTask, ChannelsBeyondThePreparedOnesAreIgnored)
{
    RecordingTask task(4);
    task.prepare(48000.0, 8, 2);
    task.pushSamples(block(5, 6, 1.0f));
    task.performTask();

    // Stops the test here if a channel is missing, before windowChannel would read it.
    ASSERT_EQ(task.lastWindow.getNumChannels(), 2);
    EXPECT_EQ(windowChannel(task, 0), (std::vector<float>{3, 4, 5, 6}));
    EXPECT_EQ(windowChannel(task, 1), (std::vector<float>{1003, 1004, 1005, 1006}));
}

TEST(AudioUIBackgroundTask, ChannelsMissingFromAPushStayAlignedAsSilence)
{
    RecordingTask task(8);
    task.prepare(48000.0, 8, 2); // ring length 16
    task.pushSamples(block(2, 8, 1.0f));
    // Channel 1 must advance by four silent samples here. If it stood still, its window would
    // begin with 1005 to 1008 and no longer line up in time with channel 0.
    task.pushSamples(block(1, 4, 100.0f));
    task.pushSamples(block(2, 4, 200.0f));
    task.performTask();

    EXPECT_EQ(windowChannel(task, 0), (std::vector<float>{100, 101, 102, 103, 200, 201, 202, 203}));
    EXPECT_EQ(windowChannel(task, 1), (std::vector<float>{0, 0, 0, 0, 1200, 1201, 1202, 1203}));
}

TEST(AudioUIBackgroundTask, PushBeforePrepareIsIgnored)
{
    RecordingTask task(4);
    task.pushSamples(block(2, 64, 1.0f));
    task.performTask();
    EXPECT_EQ(task.lastWindow.getNumChannels(), 0);

    // The early push must not reappear once the rings exist.
    task.prepare(48000.0, 8, 2);
    task.performTask();
    EXPECT_EQ(windowChannel(task, 0), std::vector<float>(4, 0.0f));
}

struct InvalidPrepare
{
    const char* name;
    double sampleRate;
    int samplesPerBlock;
    int numChannels;
    int windowLength;
};

// ctest shows the case by name, not as raw bytes.
void PrintTo(const InvalidPrepare& c, std::ostream* os)
{
    *os << c.name << " (" << c.sampleRate << " Hz, " << c.samplesPerBlock << "-sample blocks, "
        << c.numChannels << " ch, window " << c.windowLength << ")";
}

class AudioUIBackgroundTaskInvalidPrepare : public testing::TestWithParam<InvalidPrepare>
{
};

TEST_P(AudioUIBackgroundTaskInvalidPrepare, LeavesTheTaskUnpreparedAndPushesIgnored)
{
    const auto& c = GetParam();
    RecordingTask task(4);
    // A valid setup comes first, so the test also shows that a rejected prepare drops the earlier
    // rings instead of leaving them in use.
    task.prepare(48000.0, 8, 2);
    task.pushSamples(block(2, 8, 1.0f));

    task.windowLength = c.windowLength;
    task.prepare(c.sampleRate, c.samplesPerBlock, c.numChannels);
    task.pushSamples(block(2, 64, 1.0f));
    task.performTask();
    EXPECT_EQ(task.lastWindow.getNumChannels(), 0);

    // Never registered while unprepared, even when running is wanted.
    task.setShouldBeRunning(true);
    EXPECT_FALSE(task.isRegisteredWithThread());
    EXPECT_FALSE(task.registeredThread->isThreadRunning());
    task.setShouldBeRunning(false);
}

// NaN makes a test such as rate <= 0 false, so it needs its own case. In RingTooLong, twice 1 <<
// 30 is 2^31, one more than an int holds. The names become part of the test names, so they use
// letters only.
INSTANTIATE_TEST_SUITE_P(Cases, AudioUIBackgroundTaskInvalidPrepare,
                         testing::Values(InvalidPrepare{"NoChannels", 48000.0, 512, 0, 4},
                                         InvalidPrepare{"NegativeChannels", 48000.0, 512, -1, 4},
                                         InvalidPrepare{"EmptyRing", 48000.0, 0, 2, 0},
                                         InvalidPrepare{"ZeroSampleRate", 0.0, 512, 2, 4},
                                         InvalidPrepare{"NaNSampleRate", std::nan(""), 512, 2, 4},
                                         InvalidPrepare{"RingTooLong", 48000.0, 1 << 30, 1, 4}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AudioUIBackgroundTask, NegativeIntervalBecomesTheRingDuration)
{
    RecordingTask task(10, -1);
    task.prepare(1000.0, 50, 1); // ring length 100 samples at 1 kHz
    // 100 samples at 1000 Hz last 0.1 s, returned as 100 milliseconds.
    EXPECT_EQ(task.performTask(), 100);

    // An interval that is not negative is returned as given, whatever the ring's duration.
    task.interval = 7;
    task.prepare(1000.0, 50, 1);
    EXPECT_EQ(task.performTask(), 7);
}

TEST(AudioUIBackgroundTask, ZeroLengthWindowStillRunsTheAnalysis)
{
    RecordingTask task(0);
    task.prepare(48000.0, 8, 2);
    task.pushSamples(block(2, 8, 1.0f));
    task.performTask();
    // The analysis must run once even with nothing to read, and it still sees the prepared channel
    // count.
    EXPECT_EQ(task.runs.load(), 1);
    EXPECT_EQ(task.lastWindow.getNumChannels(), 2);
    EXPECT_EQ(task.lastWindow.getNumSamples(), 0);
}
} // namespace
