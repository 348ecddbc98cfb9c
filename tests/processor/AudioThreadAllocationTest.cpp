// Steady-state blocks allocate nothing on the audio thread. This executable counts every allocation
// per thread (AllocationCounter.cpp): operator new, and JUCE's own buffers (HeapBlock: AudioBuffer,
// Array, the filter coefficients), which call malloc, calloc and realloc directly through the
// wrapped link (--wrap, see CMakeLists.txt).

#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace krs::test;

struct AllocationCase
{
    const char* name;
    int numChannels;
    int blockSize;
};

// Runs the blocks on a thread of their own, as a host's audio thread, while the analysis runs.
long allocationsDuringSteadyBlocks(const AllocationCase& c)
{
    auto processor = makeProcessor();
    ChainSettings settings{1, 0.5f, 0.0f, 70.0f};
    applySettings(*processor, settings);
    prepare(*processor, 48000.0, c.blockSize, c.numChannels);
    processor->gainReductionTask.setShouldBeRunning(true);

    const auto input = makeTestSignal(c.numChannels, c.blockSize, 48000.0);
    juce::AudioBuffer<float> block(c.numChannels, c.blockSize);
    juce::MidiBuffer midi;
    auto* preDrive = processor->getValueTreeState().getParameter("predrive");
    auto* mix = processor->getValueTreeState().getParameter("mix");
    auto* postGain = processor->getValueTreeState().getParameter("postgain");

    long counted = -1;
    std::thread audio(
        [&]
        {
            // The first blocks load the model, which may allocate.
            for (int i = 0; i < 4; ++i)
            {
                block.makeCopyOf(input, true);
                processor->processBlock(block, midi);
            }
            const long from = allocationsOnThisThread();
            for (int i = 0; i < 40; ++i)
            {
                // Parameter moves start ramps (drive, mix and post gain) but never allocate.
                if (i % 8 == 0)
                {
                    preDrive->setValueNotifyingHost(static_cast<float>(i % 100) / 100.0f);
                    mix->setValueNotifyingHost(static_cast<float>(i % 75) / 75.0f);
                    postGain->setValueNotifyingHost(static_cast<float>(i % 50) / 50.0f);
                }
                for (int channel = 0; channel < c.numChannels; ++channel)
                    block.copyFrom(channel, 0, input, channel, 0, c.blockSize);
                const int numSamples = i % 10 == 9 ? c.blockSize / 3 : c.blockSize; // shorter blocks too
                juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), c.numChannels, numSamples);
                processor->processBlock(view, midi);
            }
            counted = allocationsOnThisThread() - from;
        });
    audio.join();
    processor->gainReductionTask.setShouldBeRunning(false);
    return counted;
}

TEST(AudioThreadAllocationTest, CountingSeesAnAllocation)
{
    // Kept where the optimiser can see it is used, or it may leave the new and delete out.
    static int* volatile probe = nullptr;
    const long from = allocationsOnThisThread();
    probe = new int(3);
    const long counted = allocationsOnThisThread() - from;
    delete probe;
    EXPECT_EQ(counted, 1);
}

// What the chain would do if it made its dry copy per block: JUCE allocates it with malloc.
TEST(AudioThreadAllocationTest, CountingSeesJuceBufferAllocations)
{
    const juce::AudioBuffer<float> input(2, 64);
    const long from = allocationsOnThisThread();
    {
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf(input);
        juce::HeapBlock<float> cleared(16, true);
        cleared.realloc(32);
    }
    EXPECT_EQ(allocationsOnThisThread() - from, 3);
}

TEST(AudioThreadAllocationTest, SteadyStateBlocksAllocateNothing)
{
    const AllocationCase cases[] = {
        {"stereo, 512", 2, 512},
        {"mono, 64", 1, 64},
        {"stereo, 2048", 2, 2048},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allocationsDuringSteadyBlocks(c), 0) << c.name;
}
// A drive-type change to a file that holds the bytes parsed before allocates nothing: the load reads
// the file and copies weights. So does every retry of a file that keeps failing, after its first try.
TEST(AudioThreadAllocationTest, ModelChangesAndRetriesOfUnchangedFilesAllocateNothing)
{
    auto processor = makeProcessor();
    ChainSettings settings{0, 0.5f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    constexpr int blockSize = 64;
    prepare(*processor, 48000.0, blockSize, 2);
    const auto input = makeTestSignal(2, blockSize, 48000.0);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    auto* driveType = processor->getValueTreeState().getParameter("drivetype");
    const auto playBlock = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, input, channel, 0, blockSize);
        processor->processBlock(block, midi);
    };

    // Drive type 2 reads model 3, from here on the shipped document cut in half.
    juce::MemoryBlock document;
    ASSERT_TRUE(modelFile(3).loadFileAsData(document));
    ASSERT_TRUE(modelFile(3).replaceWithData(document.getData(), document.getSize() / 2));

    long changes = -1;
    long retries = -1;
    int silentChangeBlocks = 0;
    std::thread audio(
        [&]
        {
            playBlock(); // the first load
            long from = allocationsOnThisThread();
            for (const int type : {1, 3, 4, 5, 0, 1, 5, 3, 0, 4, 1, 0})
            {
                driveType->setValueNotifyingHost(driveType->convertTo0to1(static_cast<float>(type)));
                playBlock();
                // A load restarts the fade: this block's processed path is silent.
                silentChangeBlocks += block.getMagnitude(0, blockSize / 2, blockSize / 2) < 1e-6f ? 1 : 0;
                playBlock();
            }
            changes = allocationsOnThisThread() - from;

            driveType->setValueNotifyingHost(driveType->convertTo0to1(2.0f));
            playBlock(); // the first try parses the new bytes
            from = allocationsOnThisThread();
            for (int retry = 0; retry < 10; ++retry)
                playBlock();
            retries = allocationsOnThisThread() - from;
        });
    audio.join();
    EXPECT_EQ(silentChangeBlocks, 12) << "every change loaded its model";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(retries, 0);
}
} // namespace
