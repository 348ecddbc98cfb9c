#pragma once

#include <juce_core/juce_core.h>

namespace krs::test
{
// The temporary folder that stands in for HOME while JUCE tests run; removed when they end.
juce::File sandboxHome();
} // namespace krs::test
