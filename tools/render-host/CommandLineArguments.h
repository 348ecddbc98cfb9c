#pragma once

#include <juce_core/juce_core.h>

namespace krs::host
{
// The program's arguments after its name, as Unicode text. On Windows they come from the wide
// command line: main()'s argv holds them in the ANSI code page, which loses letters outside it
// (a user folder named in Cyrillic or CJK). Elsewhere argv is UTF-8.
juce::StringArray commandLineArguments(int argc, char** argv);
} // namespace krs::host
