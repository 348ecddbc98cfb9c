// krs_host_preset_tool: the plug-in's preset manager, linked directly, saving or loading one preset
// file, so the host tests can move a hosted instance's state through real preset files. A process of
// its own (with its own HOME) because the host tests must not link the plug-in's code.
//
// krs_host_preset_tool --home <dir> --state <state block file> --save <preset file>
//     restores the state block into a processor, then saves it as that preset
// krs_host_preset_tool --home <dir> --load <preset file> --state-out <state block file>
//     loads that preset into a processor, then writes the processor's state block

#include "CommandLineArguments.h"
#include "MaravelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>

namespace
{
int fail(const juce::String& message)
{
    std::fprintf(stderr, "krs_host_preset_tool: %s\n", message.toRawUTF8());
    return 1;
}

juce::String option(const juce::StringArray& args, const char* name)
{
    const auto index = args.indexOf(name);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}

int run(const juce::StringArray& args)
{
    MaravelAudioProcessor processor;
    auto& presets = processor.getPresetManager();

    if (const auto save = option(args, "--save"); save.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (!juce::File(option(args, "--state")).loadFileAsData(state) || state.isEmpty())
            return fail("cannot read the state block given with --state");
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        presets.savePreset(nullptr, juce::File(save));
        return juce::File(save).existsAsFile() ? 0 : fail("no preset written at " + save);
    }

    if (const auto load = option(args, "--load"); load.isNotEmpty())
    {
        if (!juce::File(load).existsAsFile())
            return fail("no preset at " + load); // the manager would open its dialog
        presets.loadPreset(juce::File(load), nullptr);
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        return juce::File(option(args, "--state-out")).replaceWithData(state.getData(), state.getSize())
                   ? 0
                   : fail("cannot write the state block given with --state-out");
    }

    return fail("--save or --load is required");
}
} // namespace

int main(int argc, char** argv)
{
    const auto args = krs::host::commandLineArguments(argc, argv);

    // The processor writes its model files and the Default preset under HOME: give it its own.
    const juce::File homeFolder(option(args, "--home"));
    if (homeFolder == juce::File())
        return fail("--home is required");
    homeFolder.createDirectory();
#ifdef _WIN32
    // Under Wine the documents folder comes from this variable (see tools/wine-run.sh).
    homeFolder.getChildFile("Documents").createDirectory();
    _wputenv_s(L"KRS6X_DOCUMENTS",
               homeFolder.getChildFile("Documents").getFullPathName().toWideCharPointer());
#else
    setenv("HOME", homeFolder.getFullPathName().toRawUTF8(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run(args);
    }
    homeFolder.deleteRecursively();
    return result;
}
