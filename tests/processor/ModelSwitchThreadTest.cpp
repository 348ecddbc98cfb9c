// The editor loads a model on the message thread while the host's audio thread plays: the load runs
// with processing suspended, so no block sees the holders change under it (run under TSan too).

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace krs::test;

TEST(ModelSwitchThreadTest, MessageThreadLoadsWhileTheAudioThreadPlays)
{
    auto processor = makeProcessor();
    ChainSettings settings{0, 0.5f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    constexpr int blockSize = 128;
    prepare(*processor, 48000.0, blockSize, 2);

    const auto input = makeTestSignal(2, blockSize, 48000.0);
    std::atomic<bool> stop{false};
    std::atomic<int> blocksPlayed{0};
    std::atomic<int> nonFiniteSamples{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, blockSize);
            juce::MidiBuffer midi;
            while (!stop)
            {
                block.makeCopyOf(input, true);
                {
                    // What a format client does around each callback.
                    const juce::ScopedLock lock(processor->getCallbackLock());
                    if (processor->isSuspended())
                        block.clear();
                    else
                        processor->processBlock(block, midi);
                }
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        if (!std::isfinite(block.getSample(channel, i)))
                            ++nonFiniteSamples;
                ++blocksPlayed;
            }
        });

    for (int round = 0; round < 6; ++round)
    {
        processor->loadModel(5 - round);
        setParameter(*processor, "drivetype", static_cast<float>((round * 2) % 6));
        const int target = blocksPlayed + 3;
        while (blocksPlayed < target)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();

    EXPECT_EQ(nonFiniteSamples.load(), 0);
    EXPECT_FALSE(processor->isSuspended());
}
} // namespace
