#include "SandboxHome.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

#ifdef _WIN32
#include <cstdio>
#include <cwchar>
#include <process.h>
#endif

namespace krs::test
{
std::string makeSandboxHome()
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
        return {};
    const auto documentsFolder = home.getChildFile("Documents");
    if (_wputenv_s(L"KRS6X_DOCUMENTS", documentsFolder.getFullPathName().toWideCharPointer()) != 0)
        return {};
    // Elsewhere (Windows itself, a prefix not made by wine-run.sh) the tests would write into the
    // user's real documents folder: refuse to run.
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    if (documents != documentsFolder)
    {
        std::fprintf(
            stderr, "the documents folder %s is not the sandbox's: run the tests through tools/wine-run.sh\n",
            documents.getFullPathName().toRawUTF8());
        return {};
    }
    return home.getFullPathName().toStdString();
#else
    char pathTemplate[] = "/tmp/krs6x-test-home-XXXXXX";
    if (mkdtemp(pathTemplate) == nullptr)
        return {};
    return setenv("HOME", pathTemplate, 1) == 0 ? std::string(pathTemplate) : std::string();
#endif
}
} // namespace krs::test
