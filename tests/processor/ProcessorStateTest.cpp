// The state block: the value-tree state's tree in JUCE's binary format, flushed before saving, guarded
// against host threads, and untouched by blocks that are not one whole tree.

#include "MaravelAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Returns the saved bytes as an independent block, so tests can compare two saves byte by byte
// with ==.
juce::MemoryBlock saveState(MaravelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
// expects 0 to 1: -7.5 on the -24 to 24 range becomes 16.5 / 48 = 0.34375. The id must belong to
// an existing parameter, as the pointer is used directly.
void setParameter(MaravelAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Searches the direct children for the first PARAM with this id. A missing one is recorded as a
// failure without stopping the test, and -1000 lies outside all five parameter ranges, so the
// caller's comparison fails as well.
float storedValue(const juce::ValueTree& tree, const char* id)
{
    for (const auto& child : tree)
        if (child.hasType("PARAM") && child["id"].toString() == id)
            return static_cast<float>(child["value"]);
    ADD_FAILURE() << "no PARAM child for " << id;
    return -1000.0f;
}

TEST(ProcessorStateTest, BlockIsTheTreeAloneWithEveryParameter)
{
    MaravelAudioProcessor processor;
    const auto block = saveState(processor);

    const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
    // Fatal, because the checks below say nothing useful about an invalid tree.
    ASSERT_TRUE(tree.isValid());
    EXPECT_TRUE(tree.hasType("KRS6X"));
    EXPECT_EQ(tree.getNumChildren(), 5);
    EXPECT_FLOAT_EQ(storedValue(tree, "predrive"), 0.32f);
    EXPECT_FLOAT_EQ(storedValue(tree, "postgain"), 0.0f);
    EXPECT_FLOAT_EQ(storedValue(tree, "mix"), 100.0f);
    EXPECT_FLOAT_EQ(storedValue(tree, "drivetype"), 0.0f);
    EXPECT_FLOAT_EQ(storedValue(tree, "poweR power"), 1.0f);

    // Nothing before or after the tree: writing what was read gives the same bytes.
    juce::MemoryOutputStream rewritten;
    tree.writeToStream(rewritten);
    EXPECT_EQ(rewritten.getMemoryBlock(), block);
}

// Both values differ from their default of 0, so a save that took the tree before the parameters
// were written into it would show up here.
TEST(ProcessorStateTest, ValueSetJustBeforeSavingIsInTheBlock)
{
    MaravelAudioProcessor processor;
    setParameter(processor, "postgain", -7.5f);
    setParameter(processor, "drivetype", 4.0f);
    // No message loop runs between the change and the save.
    const auto block = saveState(processor);

    const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
    EXPECT_FLOAT_EQ(storedValue(tree, "postgain"), -7.5f);
    EXPECT_FLOAT_EQ(storedValue(tree, "drivetype"), 4.0f);
}

TEST(ProcessorStateTest, RestoresIntoAnotherInstance)
{
    // The block outlives the source, which is destroyed before the target exists, so the saved
    // bytes are all that can carry the values across.
    juce::MemoryBlock block;
    {
        MaravelAudioProcessor source;
        setParameter(source, "predrive", 1.234f);
        setParameter(source, "mix", 37.5f);
        // Power is on by default, so off proves that it was restored.
        setParameter(source, "poweR power", 0.0f);
        block = saveState(source);
    }

    MaravelAudioProcessor target;
    target.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    auto& state = target.getValueTreeState();
    EXPECT_NEAR(state.getRawParameterValue("predrive")->load(), 1.234f, 1e-6f);
    EXPECT_NEAR(state.getRawParameterValue("mix")->load(), 37.5f, 1e-6f);
    EXPECT_EQ(state.getRawParameterValue("poweR power")->load(), 0.0f);
    // Both views must follow the restore: the raw value that processing code can read and the
    // normalised value that a host reads.
    EXPECT_EQ(state.getParameter("poweR power")->getValue(), 0.0f);
    // Saving the target again has to give identical bytes, so a restore neither loses nor adds
    // anything in the tree.
    EXPECT_EQ(saveState(target), block);
}

TEST(ProcessorStateTest, BlocksThatAreNotOneWholeTreeChangeNothing)
{
    MaravelAudioProcessor processor;
    // 12 differs from the default of 100 and from the 80 in the other state, so both a reset to
    // defaults and a partly applied block would be noticed.
    setParameter(processor, "mix", 12.0f);
    const auto before = saveState(processor);

    // A valid state with different values. The truncated blocks are cut from it, so applying any
    // readable part of one would change mix or postgain.
    juce::MemoryBlock otherValues;
    {
        MaravelAudioProcessor other;
        setParameter(other, "mix", 80.0f);
        setParameter(other, "postgain", 3.0f);
        otherValues = saveState(other);
    }

    std::vector<juce::MemoryBlock> badBlocks;
    badBlocks.emplace_back();                               // empty
    badBlocks.emplace_back(std::string("hello").data(), 5); // text, no tree after its type name
    const char zeros[16] = {};                              // an empty type name
    badBlocks.emplace_back(zeros, sizeof(zeros));
    // Counts and sizes that a reader trusting the data would assert on or allocate by.
    const unsigned char hugeChildCount[] = {'T', 0, 0, 0x04, 0xff, 0xff, 0xff, 0x7f};
    const unsigned char negativePropertyCount[] = {'T', 0, 0x81, 0x01, 0};
    const unsigned char hugeBinaryProperty[] = {'T',  0,    0x01, 0x01, 'p', 0, 0x04,
                                                0xff, 0xff, 0xff, 0x7f, 8,   0};
    const unsigned char emptyPropertyName[] = {'T', 0, 0x01, 0x01, 0, 0, 0};
    const unsigned char oversizedCompressedInt[] = {'T', 0, 0x05, 1, 2, 3, 4, 5, 0};
    // sizeof gives the full array length; the arrays contain zero bytes, so a string length would
    // cut them short.
    badBlocks.emplace_back(hugeChildCount, sizeof(hugeChildCount));
    badBlocks.emplace_back(negativePropertyCount, sizeof(negativePropertyCount));
    badBlocks.emplace_back(hugeBinaryProperty, sizeof(hugeBinaryProperty));
    badBlocks.emplace_back(emptyPropertyName, sizeof(emptyPropertyName));
    badBlocks.emplace_back(oversizedCompressedInt, sizeof(oversizedCompressedInt));
    // The cuts run from a single byte to a block that lacks just its last byte, which looks
    // complete until its very end.
    for (size_t length : {size_t{1}, size_t{8}, otherValues.getSize() / 2, otherValues.getSize() - 1})
        badBlocks.emplace_back(otherValues.getData(), length); // truncated

    // All blocks go to the same processor and are compared with the same first save, so damage
    // done by one would also fail the cases after it. The blocks have no names; the size in the
    // message tells which one failed.
    for (const auto& bad : badBlocks)
    {
        processor.setStateInformation(bad.getData(), static_cast<int>(bad.getSize()));
        EXPECT_EQ(saveState(processor), before) << "block of " << bad.getSize() << " bytes";
        // The live parameter is checked besides the saved tree, since a rejected block must not
        // reach either of them.
        EXPECT_EQ(processor.getValueTreeState().getRawParameterValue("mix")->load(), 12.0f);
    }
    // A null pointer with size 0 has to be ignored like any other unusable block.
    processor.setStateInformation(nullptr, 0);
    EXPECT_EQ(saveState(processor), before);
}

// Restoring checks that the data is a whole tree, not that its type is the processor's own. A
// foreign tree therefore takes the place of the state, and the next save returns its type and its
// property.
TEST(ProcessorStateTest, AnyWholeTreeReplacesTheStateTypeIncluded)
{
    MaravelAudioProcessor processor;
    juce::ValueTree other("SomethingElse");
    other.setProperty("answer", 42, nullptr);
    juce::MemoryOutputStream stream;
    other.writeToStream(stream);

    processor.setStateInformation(stream.getData(), static_cast<int>(stream.getDataSize()));
    const auto block = saveState(processor);
    const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
    EXPECT_TRUE(tree.hasType("SomethingElse"));
    EXPECT_EQ(static_cast<int>(tree["answer"]), 42);
}

// JUCE asserts when a parameter is given a normalised value outside 0 to 1; a NaN from a host is
// exactly that. The assertion is JUCE's note on the host's input, not a fault of the test.
class ToleratedJuceAssertions final : public juce::Logger
{
public:
    ToleratedJuceAssertions() : previous(juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger(this);
    }
    ~ToleratedJuceAssertions() override { juce::Logger::setCurrentLogger(previous); }

private:
    void logMessage(const juce::String&) override {}
    juce::Logger* previous;
};

// A host that sends a NaN or infinite normalised value: the parameter keeps the value it had, the
// audio thread never reads the bad one and the saved state holds every setting.
TEST(ProcessorStateTest, NonFiniteHostValuesKeepThePreviousValue)
{
    const std::vector<std::pair<const char*, float>> settings{{"predrive", 1.234f},
                                                              {"postgain", -7.5f},
                                                              {"mix", 37.5f},
                                                              {"drivetype", 4.0f},
                                                              {"poweR power", 0.0f}};
    const float badValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};

    for (const auto& [badId, unused] : settings)
        for (const float bad : badValues)
        {
            SCOPED_TRACE(std::string(badId) + " given " + std::to_string(bad));
            MaravelAudioProcessor processor;
            for (const auto& [id, value] : settings)
                setParameter(processor, id, value);
            auto* parameter = processor.getValueTreeState().getParameter(badId);
            const float before = parameter->getValue();
            {
                const ToleratedJuceAssertions tolerated;
                parameter->setValueNotifyingHost(bad); // what JUCE's VST3 client does with a host's value
            }
            EXPECT_EQ(parameter->getValue(), before);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10); // the state's flush timer

            auto& state = processor.getValueTreeState();
            const auto tree =
                juce::ValueTree::readFromData(saveState(processor).getData(), saveState(processor).getSize());
            for (const auto& [id, value] : settings)
            {
                EXPECT_NEAR(state.getRawParameterValue(id)->load(), value, 1e-6f) << id;
                EXPECT_NEAR(storedValue(tree, id), value, 1e-6f) << id;
            }

            // And the parameter takes a good value afterwards as before.
            parameter->setValueNotifyingHost(0.0f);
            EXPECT_EQ(parameter->getValue(), 0.0f);
        }
}

// A host thread saves and restores while the message thread moves parameters and runs its loop
// (where the value-tree state also writes parameter values into the tree).
TEST(ProcessorStateTest, ThreadedStateCallsWhileTheMessageThreadChangesParameters)
{
    MaravelAudioProcessor processor;
    const auto initial = saveState(processor);
    // Tells the message thread's loop to stop. It has to be atomic, as one thread writes it while
    // the other polls it.
    std::atomic<bool> done{false};
    std::atomic<int> badBlocks{0};

    std::thread host(
        [&]
        {
            for (int round = 0; round < 200; ++round)
            {
                const auto block = saveState(processor);
                const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
                // The values keep moving, so they cannot be checked here. The type and the five
                // children stay the same in both kinds of restored block, so a tree caught half
                // replaced would show as a wrong type or count.
                if (!tree.hasType("KRS6X") || tree.getNumChildren() != 5)
                    ++badBlocks;
                // Even rounds restore the first state and odd rounds the block just saved, so the
                // tree is replaced in every round, sometimes with values from the middle of the
                // changes.
                processor.setStateInformation(
                    round % 2 == 0 ? initial.getData() : block.getData(),
                    static_cast<int>(round % 2 == 0 ? initial.getSize() : block.getSize()));
            }
            // Set after the last round, so the message thread keeps changing parameters for as
            // long as the host thread works.
            done = true;
        });

    auto* mix = processor.getValueTreeState().getParameter("mix");
    auto* postGain = processor.getValueTreeState().getParameter("postgain");
    for (int step = 0; !done; ++step)
    {
        // Mix cycles through 100 values and post gain through 7, so a pair of values repeats only
        // after 700 steps.
        mix->setValueNotifyingHost(static_cast<float>(step % 100) / 100.0f);
        postGain->setValueNotifyingHost(static_cast<float>(step % 7) / 7.0f);
        // Every 16th step runs the message loop for about a millisecond. Without it the value-tree
        // state's timer would never fire during the test, and its own writes into the tree would
        // not meet the host's calls.
        if (step % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    // The thread uses this function's locals by reference, so it must end before they are read for
    // the last time and destroyed.
    host.join();

    EXPECT_EQ(badBlocks.load(), 0);
    // With both sides quiet, one more save shows that the state is still a whole tree after all
    // the overlapping calls.
    const auto block = saveState(processor);
    const auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
    EXPECT_TRUE(tree.hasType("KRS6X"));
    EXPECT_EQ(tree.getNumChildren(), 5);
}
} // namespace
