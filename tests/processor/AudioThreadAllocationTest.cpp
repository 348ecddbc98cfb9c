// Steady-state blocks allocate nothing on the audio thread. This executable replaces the global
// operator new and counts the allocations of the thread that has switched counting on. JUCE's own
// buffers (HeapBlock: AudioBuffer, Array, the filter coefficients) call malloc, calloc and realloc
// directly, so the link wraps those too (--wrap, see CMakeLists.txt) and they are counted as well.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

extern "C"
{
    void* __real_malloc(std::size_t size);
    void* __real_calloc(std::size_t count, std::size_t size);
    void* __real_realloc(void* memory, std::size_t size);
    void* __wrap_malloc(std::size_t size);
    void* __wrap_calloc(std::size_t count, std::size_t size);
    void* __wrap_realloc(void* memory, std::size_t size);
}

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsWhileCounting{0};

void countAllocation()
{
    if (countingThisThread)
        allocationsWhileCounting.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size)
{
    countAllocation();
    if (void* memory = __real_malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* __wrap_malloc(std::size_t size)
{
    countAllocation();
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* memory, std::size_t size)
{
    countAllocation();
    return __real_realloc(memory, size);
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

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
            countingThisThread = true;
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
            countingThisThread = false;
            counted = allocationsWhileCounting.exchange(0);
        });
    audio.join();
    processor->gainReductionTask.setShouldBeRunning(false);
    return counted;
}

TEST(AudioThreadAllocationTest, CountingSeesAnAllocation)
{
    countingThisThread = true;
    auto* probe = new int(3);
    countingThisThread = false;
    delete probe;
    EXPECT_EQ(allocationsWhileCounting.exchange(0), 1);
}

// What the chain would do if it made its dry copy per block: JUCE allocates it with malloc.
TEST(AudioThreadAllocationTest, CountingSeesJuceBufferAllocations)
{
    const juce::AudioBuffer<float> input(2, 64);
    countingThisThread = true;
    {
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf(input);
        juce::HeapBlock<float> cleared(16, true);
        cleared.realloc(32);
    }
    countingThisThread = false;
    EXPECT_EQ(allocationsWhileCounting.exchange(0), 3);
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
            countingThisThread = true;
            for (const int type : {1, 3, 4, 5, 0, 1, 5, 3, 0, 4, 1, 0})
            {
                driveType->setValueNotifyingHost(driveType->convertTo0to1(static_cast<float>(type)));
                playBlock();
                // A load restarts the fade: this block's processed path is silent.
                silentChangeBlocks += block.getMagnitude(0, blockSize / 2, blockSize / 2) < 1e-6f ? 1 : 0;
                playBlock();
            }
            countingThisThread = false;
            changes = allocationsWhileCounting.exchange(0);

            driveType->setValueNotifyingHost(driveType->convertTo0to1(2.0f));
            playBlock(); // the first try parses the new bytes
            countingThisThread = true;
            for (int retry = 0; retry < 10; ++retry)
                playBlock();
            countingThisThread = false;
            retries = allocationsWhileCounting.exchange(0);
        });
    audio.join();
    EXPECT_EQ(silentChangeBlocks, 12) << "every change loaded its model";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(retries, 0);
}
} // namespace
