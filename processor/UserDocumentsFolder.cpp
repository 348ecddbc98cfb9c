#include "UserDocumentsFolder.h"

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#endif

juce::File userDocumentsFolder()
{
    auto folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
#ifdef _WIN32
    // The folder the user's profile names, made here. Not the shell's own making (CSIDL_FLAG_CREATE):
    // under Wine that puts a link to the Unix home folder in its place.
    if (folder == juce::File())
    {
        WCHAR path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                       SHGFP_TYPE_CURRENT, path)))
        {
            const juce::File named{juce::String(path)};
            if (named.isDirectory() || named.createDirectory().wasOk())
                folder = named;
        }
    }
#endif
    return folder;
}
