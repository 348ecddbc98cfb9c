#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace krs::test
{
// The editor keeps its scale in a machine-wide settings file (the user's own where that cannot be
// written). A test that opens editors starts without either file and leaves both as it found them (on
// Linux the user's file is in the sandboxed HOME, but on Windows both are in the system's folders);
// such tests take the resource lock of the virtual display so they never overlap.
class EditorSettingsSandbox
{
public:
    static juce::PropertiesFile::Options options(bool commonToAllUsers)
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "KRS6X";
        o.filenameSuffix = "settings";
        o.osxLibrarySubFolder = "Application Support";
        o.commonToAllUsers = commonToAllUsers;
        return o;
    }

    EditorSettingsSandbox()
    {
        for (auto* kept : {&common, &user})
        {
            if (kept->file.existsAsFile())
                kept->original = kept->file.loadFileAsString();
            kept->file.deleteFile();
        }
    }

    ~EditorSettingsSandbox()
    {
        for (auto* kept : {&common, &user})
        {
            kept->file.deleteRecursively();
            if (kept->original.isNotEmpty())
                kept->file.replaceWithText(kept->original);
        }
    }

    // The stored "sizeRatio", or -1 when no settings file holds one.
    double storedRatio() const
    {
        const bool inCommonFile = commonFile.existsAsFile();
        juce::PropertiesFile settings(inCommonFile ? commonFile : userFile, options(inCommonFile));
        return settings.getDoubleValue("sizeRatio", -1.0);
    }

    const juce::File commonFile = options(true).getDefaultFile();
    const juce::File userFile = options(false).getDefaultFile();

private:
    struct KeptFile
    {
        juce::File file;
        juce::String original;
    };
    KeptFile common{commonFile, {}};
    KeptFile user{userFile, {}};
};
} // namespace krs::test
