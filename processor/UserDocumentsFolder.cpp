#include "UserDocumentsFolder.h"

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#endif

juce::File userDocumentsFolder()
{
    auto folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
#ifdef _WIN32
    if (folder == juce::File())
    {
        WCHAR path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                       SHGFP_TYPE_CURRENT, path)))
            folder = juce::File(juce::String(path));
    }
#endif
    return folder;
}
