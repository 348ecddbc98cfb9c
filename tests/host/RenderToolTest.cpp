// krs-render, the offline host behind the README's first command: one file per drive type, each the
// plug-in's output for the whole clip, and clear failures for what it cannot render.

#include "AudioClip.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace krs::hosttest
{
namespace
{
// The -1 remains when the tool could not be started, and it matches none of the exit codes 0, 1
// and 2 that the tests expect.
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runRenderTool(const juce::StringArray& arguments)
{
    juce::StringArray command{KRS_RENDER};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command))
    {
        ADD_FAILURE() << "cannot start " << KRS_RENDER;
        return {};
    }
    ToolRun run;
    // ChildProcess captures standard output and standard error by default, so error messages land
    // here too. Reading comes before waiting so that a full pipe cannot stall the tool.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

// Gives each test a folder of its own in the sandbox. GoogleTest calls TearDown even when an
// assertion ended the test body early, so clips and renders do not pile up.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = sandboxHome().getChildFile("render-tool").getNonexistentSibling();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The file is always clip.wav: the tests rely on the stem "clip" in the names of the renders,
    // and a second call in one test writes to the same path.
    juce::File writeClip(int numChannels, int numSamples)
    {
        const auto file = folder.getChildFile("clip.wav");
        juce::String error;
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE((host::AudioClip{makeTestSignal(numChannels, numSamples), sampleRate}.write(file, error)))
            << error;
        return file;
    }

    juce::File folder;
};

TEST_F(RenderTool, WritesOneRenderPerDriveTypeAsTheHostHearsIt)
{
    // makeTestSignal() is deterministic, so this buffer equals what writeClip() stores. At 512
    // samples per block, 4800 samples make nine full blocks and a last one of 192, so the short
    // final block is covered too.
    const auto input = makeTestSignal(2, 4800);
    const auto clip = writeClip(2, 4800);
    const auto out = folder.getChildFile("out");

    const auto run =
        runRenderTool({"--plugin", builtBundle().getFullPathName(), "--input", clip.getFullPathName(),
                       "--output-dir", out.getFullPathName(), "--mix", "80"});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    for (int driveType = 0; driveType < 6; ++driveType)
    {
        SCOPED_TRACE("drive type " + std::to_string(driveType));
        const auto file = out.getChildFile("clip-drive-type-" + juce::String(driveType) + ".wav");
        EXPECT_TRUE(run.output.contains(file.getFullPathName())) << "the tool says where the file is";

        host::AudioClip rendered;
        juce::String error;
        ASSERT_TRUE(host::AudioClip::read(file, rendered, error)) << error;
        EXPECT_EQ(rendered.sampleRate, sampleRate);
        // The reference is rendered in this process with the same drive type and mix. Since the
        // comparison is bit for bit, it also requires the WAV files to carry the float samples
        // unchanged in both directions.
        const auto expected = renderThroughHost(
            input, {512, sampleRate, {{"Drive Switch", juce::String(driveType)}, {"Mix", "80"}}, {}});
        EXPECT_EQ(describeDifference(expected, rendered.samples), "");
    }
}

// 4000 samples are seven blocks of 512 and a rest of 416, so the length check shows that the
// output is not padded to whole blocks. The file count shows that naming a drive type suppresses
// the other five renders.
TEST_F(RenderTool, OneDriveTypeOnlyAndMonoClips)
{
    const auto clip = writeClip(1, 4000);
    const auto out = folder.getChildFile("out");

    const auto run =
        runRenderTool({"--plugin", builtBundle().getFullPathName(), "--input", clip.getFullPathName(),
                       "--output-dir", out.getFullPathName(), "--drive-type", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFiles), 1);

    host::AudioClip rendered;
    juce::String error;
    ASSERT_TRUE(host::AudioClip::read(out.getChildFile("clip-drive-type-3.wav"), rendered, error)) << error;
    EXPECT_EQ(rendered.samples.getNumChannels(), 1);
    EXPECT_EQ(rendered.samples.getNumSamples(), 4000);
}

// The cases pin two kinds of refusal: exit code 2 for a command line that is wrong in itself, and
// 1 for a well-formed one whose bundle or clip cannot be used.
TEST_F(RenderTool, RefusesWhatItCannotRender)
{
    const auto stereo = writeClip(2, 1000).getFullPathName();
    const auto out = folder.getChildFile("out").getFullPathName();
    const auto bundle = builtBundle().getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
    };
    // Drive type 6 is the first value past the range 0 to 5. The last case passes the bundle as
    // input, a path that exists but is not a WAV file.
    const std::vector<Case> cases{
        {"drive type out of range",
         {"--plugin", bundle, "--input", stereo, "--output-dir", out, "--drive-type", "6"},
         2},
        {"no input", {"--plugin", bundle, "--output-dir", out}, 2},
        {"unknown option", {"--plugin", bundle, "--input", stereo, "--output-dir", out, "--gain", "3"}, 2},
        {"no bundle there",
         {"--plugin", folder.getChildFile("none.vst3").getFullPathName(), "--input", stereo, "--output-dir",
          out},
         1},
        {"not a WAV file", {"--plugin", bundle, "--input", bundle, "--output-dir", out}, 1},
    };
    for (const auto& testCase : cases)
    {
        const auto run = runRenderTool(testCase.arguments);
        EXPECT_EQ(run.exitCode, testCase.exitCode) << testCase.what << "\n" << run.output;
        EXPECT_TRUE(run.output.contains("krs-render: ")) << testCase.what << ": says why";
    }
    // Placed after the loop, this covers the five cases together: they share the output folder,
    // and a single one creating it would fail here.
    EXPECT_FALSE(juce::File(out).exists()) << "nothing written for a refused render";

    // Three channels: the plug-in takes mono or stereo only.
    const auto threeChannels = folder.getChildFile("three.wav");
    juce::String error;
    // Only the channel count matters here, so the clip is built directly instead of from the test
    // signal.
    ASSERT_TRUE((host::AudioClip{juce::AudioBuffer<float>(3, 100), sampleRate}.write(threeChannels, error)))
        << error;
    const auto run =
        runRenderTool({"--plugin", bundle, "--input", threeChannels.getFullPathName(), "--output-dir", out});
    EXPECT_EQ(run.exitCode, 1) << run.output;
}
} // namespace
} // namespace krs::hosttest
