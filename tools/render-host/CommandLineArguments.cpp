/*
 * Collects the arguments into a string list, skipping the program name at index 0 on either
 * platform.
 */
#include "CommandLineArguments.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

namespace krs::host
{
juce::StringArray commandLineArguments(int argc, char** argv)
{
    juce::StringArray arguments;
#ifdef _WIN32
    juce::ignoreUnused(argc, argv);
    int count = 0;
    if (auto** wide = CommandLineToArgvW(GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add(juce::String(wide[i]));
        // CommandLineToArgvW returns one block holding the pointers and the texts, so a single
        // LocalFree suffices once the strings are copied.
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
#endif
    return arguments;
}
} // namespace krs::host
