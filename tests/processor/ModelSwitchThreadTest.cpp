// The editor loads a model on the message thread while the host's audio thread plays: the load runs
// with processing suspended, so no block sees the holders change under it (run under TSan too).

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
// What the test above cannot see outside ThreadSanitizer, seen here directly: a load from another
// thread waits for the block that runs (the format client holds the callback lock around it), so
// that block plays the model loaded before, whole, and the new model starts with the next block.
TEST(ModelSwitchThreadTest, ALoadWaitsForTheBlockThatIsRunning)
{
    constexpr int blockSize = 128;
    ChainSettings settings{0, 0.5f, 0.0f, 100.0f};
    auto processor = makeProcessor();
    auto twin = makeProcessor(); // gets no load from outside
    for (auto* p : {processor.get(), twin.get()})
    {
        applySettings(*p, settings);
        prepare(*p, 48000.0, blockSize, 2);
    }
    const auto input = makeTestSignal(2, blockSize, 48000.0);
    juce::MidiBuffer midi;
    const auto play = [&](MaravelAudioProcessor& p)
    {
        auto block = input;
        p.processBlock(block, midi);
        return block;
    };
    for (int i = 0; i < 8; ++i)
    {
        play(*processor);
        play(*twin);
    }

    std::atomic<bool> loadReturned{false};
    std::thread editor;
    {
        const juce::ScopedLock blockIsRunning(processor->getCallbackLock());
        editor = std::thread(
            [&]
            {
                processor->loadModel(0);
                loadReturned = true;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(loadReturned) << "the load did not wait for the running block";
        const auto duringTheLoad = play(*processor);
        EXPECT_EQ(maxAbsDifference(duringTheLoad, play(*twin)), 0.0f) << "the running block heard the load";
    }
    editor.join();
    EXPECT_FALSE(processor->isSuspended());

    // The next block has the new model, and the fade that a load restarts.
    const auto afterTheLoad = play(*processor);
    EXPECT_LT(afterTheLoad.getMagnitude(0, blockSize / 2, blockSize / 2), 1e-6f);
    EXPECT_GT(play(*twin).getMagnitude(0, blockSize / 2, blockSize / 2), 0.01f);
}
} // namespace
