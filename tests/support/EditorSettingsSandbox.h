#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace krs::test
{
// The editor keeps its scale in a machine-wide settings file (the user's own where that cannot be
// written). A test that opens editors starts without either file and leaves the machine's file as it
// found it; such tests take the resource lock of the virtual display so they never overlap.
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
        if (commonFile.existsAsFile())
            originalCommonSettings = commonFile.loadFileAsString();
        commonFile.deleteFile();
        userFile.deleteFile();
    }

    ~EditorSettingsSandbox()
    {
        commonFile.deleteFile();
        userFile.deleteFile();
        if (originalCommonSettings.isNotEmpty())
            commonFile.replaceWithText(originalCommonSettings);
    }

    // The stored "sizeRatio", or -1 when no settings file holds one.
    double storedRatio() const
    {
        const bool common = commonFile.existsAsFile();
        juce::PropertiesFile settings(common ? commonFile : userFile, options(common));
        return settings.getDoubleValue("sizeRatio", -1.0);
    }

    const juce::File commonFile = options(true).getDefaultFile();
    const juce::File userFile = options(false).getDefaultFile();

private:
    juce::String originalCommonSettings;
};
} // namespace krs::test
