// The six shared model files: written at construction, kept while any instance of the process
// lives, rewritten when a load finds one missing; failed loads keep the model that was playing.

#include "EmbeddedAssets.h"
#include "FinishesWithin.h"
#include "JuceTestSupport.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <csignal>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using namespace krs::test;

juce::MemoryBlock embeddedDocument(int modelIndex)
{
    int size = 0;
    const auto name = "STA_REL" + std::to_string(modelIndex + 1) + "_json";
    const char* data = EmbeddedAssets::findResource(name.c_str(), size);
    EXPECT_NE(data, nullptr) << name;
    return {data, static_cast<size_t>(size)};
}

void expectModelFilesHoldTheirDocuments()
{
    for (int index = 0; index < MaravelAudioProcessor::numModels; ++index)
    {
        juce::MemoryBlock content;
        ASSERT_TRUE(modelFile(index).loadFileAsData(content)) << index;
        EXPECT_EQ(content, embeddedDocument(index)) << modelFile(index).getFileName();
    }
}

int countModelFiles()
{
    int count = 0;
    for (int index = 0; index < MaravelAudioProcessor::numModels; ++index)
        count += modelFile(index).existsAsFile() ? 1 : 0;
    return count;
}

class ModelFilesTest : public testing::Test
{
protected:
    // The folder's contents go, not the folder: Windows reports no documents folder at all once the
    // folder itself is gone.
    void SetUp() override
    {
        ASSERT_TRUE(documentsFolder().createDirectory());
        emptyDocuments();
        ASSERT_EQ(documentsFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
    void TearDown() override { emptyDocuments(); }

    static void emptyDocuments()
    {
        // Only ever the sandbox's: a documents folder anywhere else belongs to the user.
        if (!documentsFolder().isAChildOf(sandboxHome()))
        {
            ADD_FAILURE() << "the documents folder " << documentsFolder().getFullPathName()
                          << " is not the sandbox's";
            return;
        }
        for (const auto& entry : documentsFolder().findChildFiles(juce::File::findFilesAndDirectories, false,
                                                                  "*", juce::File::FollowSymlinks::no))
            entry.deleteRecursively();
    }

    juce::MidiBuffer midi;

    void runBlocks(MaravelAudioProcessor& processor, const juce::AudioBuffer<float>& input, int firstBlock,
                   int numBlocks, int blockSize)
    {
        for (int block = firstBlock; block < firstBlock + numBlocks; ++block)
        {
            auto out = slice(input, block * blockSize, blockSize);
            processor.processBlock(out, midi);
        }
    }
};

TEST_F(ModelFilesTest, WrittenAtConstructionAndGoneWithTheLastInstance)
{
    const auto otherJson = documentsFolder().getChildFile("notes.json");
    ASSERT_TRUE(otherJson.replaceWithText("{}"));

    auto first = makeProcessor();
    expectModelFilesHoldTheirDocuments();
    {
        auto second = makeProcessor(); // rewrites, never appends
        expectModelFilesHoldTheirDocuments();
    }
    EXPECT_EQ(countModelFiles(), 6) << "the first instance still needs them";
    first.reset();
    EXPECT_EQ(countModelFiles(), 0);
    EXPECT_TRUE(otherJson.existsAsFile());

    // Nothing is left beside them but the preset folder: no temporary files of the atomic replace.
    EXPECT_EQ(documentsFolder().getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_TRUE(documentsFolder().getChildFile("Corvalen/Presets/KRS6X/Default.rcp").existsAsFile());
}

// On Windows the folder is gone from the shell's view too once deleted; the plug-in has it made again.
TEST_F(ModelFilesTest, DocumentsFolderIsCreatedWhenMissing)
{
    const auto documents = documentsFolder();
    ASSERT_TRUE(documents.deleteRecursively());
    auto processor = makeProcessor();
    EXPECT_EQ(documentsFolder(), documents);
    expectModelFilesHoldTheirDocuments();
    EXPECT_TRUE(documents.getChildFile("Corvalen/Presets/KRS6X/Default.rcp").existsAsFile());
}

#ifdef _WIN32
// A documents folder that cannot be had at all (its place taken by a file): the models play from the
// embedded documents, and nothing lands in the root of the current drive, where files built from
// the empty path would go.
TEST_F(ModelFilesTest, NoDocumentsFolderAtAllWritesNothingAndPlaysTheEmbeddedModels)
{
    const auto blocker = documentsFolder().getChildFile("not-a-folder");
    ASSERT_TRUE(blocker.replaceWithText("in the way"));
    const juce::String sandboxDocuments(documentsFolder().getFullPathName());
    struct RestoreDocuments
    {
        juce::String path;
        ~RestoreDocuments() { _wputenv_s(L"KRS6X_DOCUMENTS", path.toWideCharPointer()); }
    } restore{sandboxDocuments};
    ASSERT_EQ(_wputenv_s(L"KRS6X_DOCUMENTS",
                         blocker.getChildFile("Documents").getFullPathName().toWideCharPointer()),
              0);
    ASSERT_EQ(documentsFolder(), juce::File());

    const auto driveRoot =
        juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName().substring(0, 3));
    const auto rootEntriesBefore = driveRoot.getNumberOfChildFiles(juce::File::findFilesAndDirectories);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    ChainSettings settings{1, 0.5f, 0.0f, 100.0f};
    auto processor = makeProcessor();
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(4));
    const auto input = makeTestSignal(2, 20 * blockSize, sampleRate);
    for (int block = 0; block < 20; ++block)
    {
        auto out = slice(input, block * blockSize, blockSize);
        const auto expected = reference.process(out, settings);
        processor->processBlock(out, midi);
        if (block >= 12)
        {
            EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
        }
    }
    processor.reset();

    EXPECT_FALSE(driveRoot.getChildFile("krs05.json").exists());
    EXPECT_FALSE(driveRoot.getChildFile("Corvalen").exists());
    EXPECT_EQ(driveRoot.getNumberOfChildFiles(juce::File::findFilesAndDirectories), rootEntriesBefore);
}
#endif

TEST_F(ModelFilesTest, TwoInstancesPlayAtOnceAndOneOutlivesTheOther)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    ChainSettings settings{1, 0.5f, 0.0f, 100.0f};
    auto first = makeProcessor();
    auto second = makeProcessor();
    applySettings(*first, settings);
    applySettings(*second, settings);
    prepare(*first, sampleRate, blockSize, 2);
    prepare(*second, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(4));

    const auto input = makeTestSignal(2, 50 * blockSize, sampleRate);
    for (int block = 0; block < 20; ++block)
    {
        const auto in = slice(input, block * blockSize, blockSize);
        auto a = in;
        auto b = in;
        first->processBlock(a, midi);
        second->processBlock(b, midi);
        EXPECT_EQ(maxAbsDifference(a, b), 0.0f) << "block " << block;
        const auto expected = reference.process(in, settings);
        if (block >= 12)
        {
            EXPECT_LE(maxAbsDifference(b, expected), 2e-5f) << "block " << block;
        }
    }

    // The second instance still switches models after the first one has gone.
    first.reset();
    EXPECT_EQ(countModelFiles(), 6);
    settings.driveType = 4;
    applySettings(*second, settings);
    reference.loadModel(modelDocument(1));
    for (int block = 20; block < 50; ++block)
    {
        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        second->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (block >= 32) // after the post-gain ramp to the new drive type's offset
        {
            EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
        }
    }
}

// The last instance reports each of its six files on the debug output, in index order: a file that
// was already gone counts as deleted; one that cannot be deleted (here a folder with something in it)
// is reported as a failure and the others are still deleted.
TEST_F(ModelFilesTest, DestructionReportsEveryFileOnTheDebugOutput)
{
#ifdef _WIN32
    GTEST_SKIP() << "JUCE's debug output goes to OutputDebugString on Windows, not to stderr";
#endif
    auto processor = makeProcessor();
    ASSERT_TRUE(modelFile(1).deleteFile());
    ASSERT_TRUE(modelFile(2).deleteFile());
    ASSERT_TRUE(modelFile(2).getChildFile("keep.txt").create());

    testing::internal::CaptureStderr();
    processor.reset();
    const auto output = juce::String(testing::internal::GetCapturedStderr());

    juce::StringArray expected;
    for (int index = 0; index < MaravelAudioProcessor::numModels; ++index)
        expected.add((index == 2 ? "Failed to delete file: " : "Deleted file: ") +
                     modelFile(index).getFullPathName());
    EXPECT_EQ(juce::StringArray::fromLines(output.trimEnd()).joinIntoString("\n"),
              expected.joinIntoString("\n"));
    EXPECT_EQ(countModelFiles(), 0);
    EXPECT_TRUE(modelFile(2).isDirectory());
}

// The editor loads model 5 on the message thread when it opens; the load records its index, so the
// next block loads the drive type's own model only when it is another one. A missing file shows
// whether a block loaded: a load writes it again first.
TEST_F(ModelFilesTest, EditorLoadIsRecordedSoTheNextBlockLoadsOnlyAnotherModel)
{
    constexpr int blockSize = 256;
    const auto input = makeTestSignal(2, blockSize, 48000.0);
    struct EditorCase
    {
        int driveType;
        bool nextBlockLoadsItsModel;
    };
    for (const auto c : {EditorCase{2, true}, EditorCase{0, false}})
    {
        auto processor = makeProcessor();
        ChainSettings settings{c.driveType, 0.5f, 0.0f, 100.0f};
        applySettings(*processor, settings);
        prepare(*processor, 48000.0, blockSize, 2);
        runBlocks(*processor, input, 0, 1, blockSize); // the first block loads the drive type's model
        auto steady = input;
        for (int block = 0; block < 4; ++block)
        {
            steady = input;
            processor->processBlock(steady, midi);
        }
        ASSERT_GT(steady.getMagnitude(0, blockSize), 0.0f) << c.driveType;

        processor->loadModel(5);
        const int driveTypeModel = 5 - c.driveType;
        ASSERT_TRUE(modelFile(5).deleteFile());
        ASSERT_TRUE(modelFile(driveTypeModel).deleteFile());

        auto out = input;
        processor->processBlock(out, midi);
        // Silent but for the output low-pass's decay of the block before, gone in a few samples.
        EXPECT_LT(out.getMagnitude(0, blockSize / 2, blockSize / 2), 1e-6f)
            << c.driveType << ": the load restarts the fade";
        EXPECT_EQ(modelFile(driveTypeModel).existsAsFile(), c.nextBlockLoadsItsModel) << c.driveType;
        EXPECT_FALSE(modelFile(5).existsAsFile()) << c.driveType << ": model 5 is not loaded again";

        // Recorded: the block after that loads nothing more.
        modelFile(driveTypeModel).deleteFile();
        runBlocks(*processor, input, 0, 1, blockSize);
        EXPECT_FALSE(modelFile(driveTypeModel).existsAsFile()) << c.driveType;
    }
}

// A load whose file another process deleted writes it again from the embedded document.
TEST_F(ModelFilesTest, MissingFileIsRewrittenByTheLoad)
{
    auto processor = makeProcessor();
    prepare(*processor, 48000.0, 256, 2);
    const auto input = makeTestSignal(2, 20 * 256, 48000.0);
    runBlocks(*processor, input, 0, 4, 256);

    for (int index = 0; index < MaravelAudioProcessor::numModels; ++index)
        ASSERT_TRUE(modelFile(index).deleteFile());
    processor->loadModel(2);
    EXPECT_TRUE(modelFile(2).existsAsFile());
    juce::MemoryBlock content;
    ASSERT_TRUE(modelFile(2).loadFileAsData(content));
    EXPECT_EQ(content, embeddedDocument(2));

    // And through a drive-type change on the audio thread (drive type 4 is model index 1).
    setParameter(*processor, "drivetype", 4.0f);
    runBlocks(*processor, input, 4, 1, 256);
    juce::MemoryBlock rewritten;
    ASSERT_TRUE(modelFile(1).loadFileAsData(rewritten));
    EXPECT_EQ(rewritten, embeddedDocument(1));
}

// Model files that cannot be written: the embedded document of the model chosen plays instead, from
// the first block and after a drive-type change. (Permission bits are no obstacle here: the tests
// may run as root, which ignores them.)
#ifndef _WIN32 // a full disk is simulated with a file size limit
TEST_F(ModelFilesTest, AModelFileThatCannotBeWrittenPlaysTheEmbeddedDocument)
{
    struct Obstacle
    {
        const char* what;
        std::function<void()> put;
    };
    const Obstacle obstacles[] = {
        {"a plain file in place of the documents folder",
         []
         {
             documentsFolder().deleteRecursively();
             ASSERT_TRUE(documentsFolder().replaceWithText("not a folder"));
         }},
        {"folders in place of the model files",
         []
         {
             for (int index = 0; index < MaravelAudioProcessor::numModels; ++index)
                 ASSERT_TRUE(modelFile(index).getChildFile("keep").createDirectory());
         }},
        {"a full disk (no file may grow beyond 4 kB)", [] {}},
    };

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    const auto input = makeTestSignal(2, 50 * blockSize, sampleRate);
    for (const auto& obstacle : obstacles)
    {
        SCOPED_TRACE(obstacle.what);
        documentsFolder().deleteRecursively();
        ASSERT_TRUE(documentsFolder().createDirectory());
        obstacle.put();

        const bool fullDisk = juce::String(obstacle.what).startsWith("a full disk");
        rlimit original{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (fullDisk)
        {
            rlimit small = original;
            small.rlim_cur = 4096;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        auto processor = makeProcessor();
        ChainSettings settings{0, 0.5f, 0.0f, 100.0f};
        applySettings(*processor, settings);
        prepare(*processor, sampleRate, blockSize, 2);
        ReferenceChain reference(sampleRate, 2);
        reference.loadModel(modelDocument(5));
        for (int block = 0; block < 50; ++block)
        {
            if (block == 25)
            {
                settings.driveType = 4; // model index 1
                applySettings(*processor, settings);
                reference.loadModel(modelDocument(1));
            }
            const auto in = slice(input, block * blockSize, blockSize);
            auto out = in;
            processor->processBlock(out, midi);
            const auto expected = reference.process(in, settings);
            if (block >= 12 && (block < 25 || block >= 37)) // the gain ramps of the start and the change
            {
                EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
            }
        }
        EXPECT_EQ(countModelFiles(), 0) << "no model file could be written";

        processor.reset();
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previousHandler);
    }
    documentsFolder().deleteRecursively();
}
#endif

// A model file that is not valid JSON, has the wrong shape or holds numbers beyond the float range:
// the model that was playing keeps playing in both channels, with no new fade, and the load is tried
// again on the next block.
TEST_F(ModelFilesTest, FailedLoadKeepsThePreviousModelAndIsRetried)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto processor = makeProcessor();
    ChainSettings settings{0, 0.8f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(5));

    const auto input = makeTestSignal(2, 40 * blockSize, sampleRate);
    auto runAndCompare = [&](int firstBlock, int numBlocks)
    {
        for (int block = firstBlock; block < firstBlock + numBlocks; ++block)
        {
            const auto in = slice(input, block * blockSize, blockSize);
            auto out = in;
            processor->processBlock(out, midi);
            const auto expected = reference.process(in, settings);
            if (block >= 12)
            {
                EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
            }
        }
    };
    runAndCompare(0, 14);

    // Drive type 2 (model index 3, same post gain): first a file that is not JSON, then one whose
    // width is 2 but whose input weights have the wrong shape (read after the width).
    ASSERT_TRUE(modelFile(3).replaceWithText("{ \"model_data\": "));
    settings.driveType = 2;
    applySettings(*processor, settings);
    runAndCompare(14, 4);

    auto document = nlohmann::json::parse(modelDocument(3).loadFileAsString().toStdString());
    document["model_data"]["input_size"] = 2;
    ASSERT_TRUE(modelFile(3).replaceWithText(document.dump()));
    runAndCompare(18, 4);

    // Numbers a float cannot hold: one weight beyond its range, two biases that overflow when added.
    document = nlohmann::json::parse(modelDocument(3).loadFileAsString().toStdString());
    document["state_dict"]["rec.weight_hh_l0"][77][3] = 1e39;
    ASSERT_TRUE(modelFile(3).replaceWithText(document.dump()));
    runAndCompare(22, 3);
    document = nlohmann::json::parse(modelDocument(3).loadFileAsString().toStdString());
    document["state_dict"]["rec.bias_ih_l0"][3] = 3e38;
    document["state_dict"]["rec.bias_hh_l0"][3] = 3e38;
    ASSERT_TRUE(modelFile(3).replaceWithText(document.dump()));
    runAndCompare(25, 3);

    // Once the file is good again the next block loads it, with the fade.
    ASSERT_TRUE(modelDocument(3).copyFileTo(modelFile(3)));
    reference.loadModel(modelDocument(3));
    runAndCompare(28, 8);
}

// While no model is loaded every block tries again, also when the drive type never changes. Drive
// type 5 reads model 0, the index a new processor starts from, so only that rule makes it load.
TEST_F(ModelFilesTest, ABlockLoadsAgainWhileNoModelIsLoaded)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto processor = makeProcessor();
    ChainSettings settings{5, 0.5f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ASSERT_TRUE(modelFile(0).replaceWithText("not a model"));

    ReferenceChain reference(sampleRate, 2); // no model until the file is good
    const auto input = makeTestSignal(2, 30 * blockSize, sampleRate);
    for (int block = 0; block < 30; ++block)
    {
        if (block == 16)
        {
            ASSERT_TRUE(modelFile(0).deleteFile()); // the next load writes it again
            reference.loadModel(modelDocument(0));
        }
        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (block >= 12)
        {
            EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
        }
    }
}

// What plays is what the file holds at the load, by its content: a rewrite in place that keeps the
// size and even the modification time is read again, and so is the way back to the shipped bytes.
TEST_F(ModelFilesTest, AFileRewrittenInPlaceIsReadAgainAtTheNextLoad)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto processor = makeProcessor();
    ChainSettings settings{2, 0.5f, 0.0f, 100.0f}; // drive types 2 and 0 share the post gain
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(3));

    // One digit of the first recurrent weight changed: same length, other weights.
    auto text = modelDocument(3).loadFileAsString().toStdString();
    const auto weight = text.find_first_of("123456789", text.find("\"rec.weight_hh_l0\""));
    ASSERT_NE(weight, std::string::npos);
    text[weight] = text[weight] == '9' ? '1' : static_cast<char>(text[weight] + 1);
    const auto changed = documentsFolder().getChildFile("changed-fixture.json");
    ASSERT_TRUE(changed.replaceWithText(text));
    ASSERT_EQ(changed.getSize(), modelFile(3).getSize());

    const auto rewriteInPlace = [&](const juce::File& from)
    {
        const auto path = std::filesystem::u8path(modelFile(3).getFullPathName().toStdString());
        const auto modified = std::filesystem::last_write_time(path);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(from.loadFileAsData(bytes));
        std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
        stream.write(static_cast<const char*>(bytes.getData()),
                     static_cast<std::streamsize>(bytes.getSize()));
        stream.close();
        ASSERT_TRUE(stream);
        std::filesystem::last_write_time(path, modified);
    };

    const auto input = makeTestSignal(2, 46 * blockSize, sampleRate);
    for (int block = 0; block < 46; ++block)
    {
        if (block == 14)
            rewriteInPlace(changed); // while model 3 plays: nothing changes until it is loaded
        if (block == 32)
            rewriteInPlace(modelDocument(3));
        if (block == 14 || block == 30)
        {
            settings.driveType = 0;
            reference.loadModel(modelDocument(5));
        }
        if (block == 20 || block == 36)
        {
            settings.driveType = 2;
            reference.loadModel(block == 20 ? changed : modelDocument(3));
        }
        applySettings(*processor, settings);

        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (block >= 12)
        {
            EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
        }
    }
}

// In place of a model file, something that is no regular file: a FIFO (opening it would wait for a
// writer, with the callback lock held), a link to one, a link to a device. The load fails at once,
// the model that was playing goes on, and a regular file in its place loads again.
#ifndef _WIN32 // FIFOs and device links are POSIX file system objects
TEST_F(ModelFilesTest, AModelFileThatIsNoRegularFileFailsWithoutWaiting)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto processor = makeProcessor();
    ChainSettings settings{0, 0.8f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(modelDocument(5));
    const auto input = makeTestSignal(2, 40 * blockSize, sampleRate);
    int block = 0;
    auto runAndCompare = [&](int numBlocks)
    {
        for (const int end = block + numBlocks; block < end; ++block)
        {
            const auto in = slice(input, block * blockSize, blockSize);
            auto out = in;
            processor->processBlock(out, midi);
            const auto expected = reference.process(in, settings);
            if (block >= 12)
            {
                EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
            }
        }
    };
    runAndCompare(14);

    const auto target = modelFile(3).getFullPathName().toStdString();
    const auto fifo = documentsFolder().getChildFile("model.fifo").getFullPathName().toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Obstacle
    {
        const char* what;
        std::function<void()> put;
    };
    const Obstacle obstacles[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }},
        {"a link to a FIFO", [&] { std::filesystem::create_symlink(fifo, target); }},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", target); }},
    };
    settings.driveType = 2; // model index 3, the same post gain
    applySettings(*processor, settings);
    for (const auto& obstacle : obstacles)
    {
        SCOPED_TRACE(obstacle.what);
        ASSERT_TRUE(modelFile(3).deleteFile());
        obstacle.put();
        const auto release = [&]
        {
            for (const auto& path : {target, fifo})
            {
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        };
        EXPECT_TRUE(finishesWithin(
            std::chrono::seconds(5), [&] { runAndCompare(3); }, release))
            << "the block waited for the model file";
    }

    ASSERT_TRUE(modelFile(3).deleteFile());
    ASSERT_TRUE(modelDocument(3).copyFileTo(modelFile(3)));
    reference.loadModel(modelDocument(3));
    runAndCompare(8);
    ::unlink(fifo.c_str());
}
#endif

// A width-2 model gets "predrive" as its conditioning input and a fixed drive of 1.5.
TEST_F(ModelFilesTest, ConditionedModelRunsWithThePreDriveAsItsParameter)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto document = nlohmann::json::parse(modelDocument(2).loadFileAsString().toStdString());
    document["model_data"]["input_size"] = 2;
    auto& inputWeights = document["state_dict"]["rec.weight_ih_l0"];
    for (size_t row = 0; row < inputWeights.size(); ++row)
        inputWeights[row].push_back(0.3 * std::sin(0.7 * static_cast<double>(row)));
    const auto conditioned = documentsFolder().getChildFile("conditioned-fixture.json");
    ASSERT_TRUE(conditioned.replaceWithText(document.dump()));

    auto processor = makeProcessor();
    ASSERT_TRUE(conditioned.copyFileTo(modelFile(2))); // drive type 3
    ChainSettings settings{3, 0.6f, 0.0f, 100.0f};
    applySettings(*processor, settings);
    prepare(*processor, sampleRate, blockSize, 2);
    ReferenceChain reference(sampleRate, 2);
    reference.loadModel(conditioned);
    ASSERT_TRUE(reference.conditioned);

    const auto input = makeTestSignal(2, 24 * blockSize, sampleRate);
    for (int block = 0; block < 24; ++block)
    {
        if (block == 16)
        {
            settings.preDrive = 1.4f; // ramps inside the network input, not as a drive gain
            applySettings(*processor, settings);
        }
        const auto in = slice(input, block * blockSize, blockSize);
        auto out = in;
        processor->processBlock(out, midi);
        const auto expected = reference.process(in, settings);
        if (block >= 12)
        {
            EXPECT_LE(maxAbsDifference(out, expected), 2e-5f) << "block " << block;
        }
    }
}
} // namespace
