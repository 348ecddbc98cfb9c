// main() for the tests that run JUCE code: sandboxes HOME (so the documents folder, preset folder and
// settings files live in a fresh temporary folder), initialises JUCE without a display, and turns
// every JUCE assertion into a test failure. On Windows the user profile is sandboxed instead, in a
// folder whose name is not ASCII, as many users' profile folders are.

#include "JuceTestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <cstdio>
#include <cwchar>
#include <process.h>
#endif

namespace
{
std::string sandboxHomePath;

class AssertionsFailTests final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (message.contains("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
} // namespace

namespace krs::test
{
juce::File sandboxHome()
{
    return juce::File(sandboxHomePath);
}
} // namespace krs::test

namespace
{
bool makeSandboxHome()
{
#ifdef _WIN32
    // The Wine prefix of the tests (tools/wine-run.sh) takes the documents folder from
    // %KRS6X_DOCUMENTS%. The name holds Latin, Cyrillic and CJK letters, as user names do, so every
    // path the plug-in builds from it has to stay in UTF-16.
    // The process id keeps test processes started at the same moment out of each other's folder.
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile(juce::String(juce::CharPointer_UTF8("krs6x-test-J\xc3\xb6rg-\xd0\x98\xd1\x80"
                                                              "\xd0\xb0-\xe9\x9f\xb3-")) +
                          juce::String(static_cast<int>(_getpid())))
            .getNonexistentSibling();
    if (!home.createDirectory() || !home.getChildFile("Documents").createDirectory())
        return false;
    sandboxHomePath = home.getFullPathName().toStdString();
    const auto documentsFolder = home.getChildFile("Documents");
    if (_wputenv_s(L"KRS6X_DOCUMENTS", documentsFolder.getFullPathName().toWideCharPointer()) != 0)
        return false;
    // Elsewhere (Windows itself, a prefix not made by wine-run.sh) the tests would write into the
    // user's real documents folder: refuse to run.
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    if (documents != documentsFolder)
    {
        std::fprintf(
            stderr, "the documents folder %s is not the sandbox's: run the tests through tools/wine-run.sh\n",
            documents.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
#else
    char pathTemplate[] = "/tmp/krs6x-test-home-XXXXXX";
    if (mkdtemp(pathTemplate) == nullptr)
        return false;
    sandboxHomePath = pathTemplate;
    return setenv("HOME", pathTemplate, 1) == 0;
#endif
}
} // namespace

int main(int argc, char** argv)
{
    if (!makeSandboxHome())
        return 2;

    testing::InitGoogleTest(&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionsFailTests logger;
        juce::Logger::setCurrentLogger(&logger);
        result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger(nullptr);
    }

    juce::File(sandboxHomePath).deleteRecursively();
    return result;
}
