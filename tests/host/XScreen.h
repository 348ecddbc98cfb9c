#pragma once

#include <juce_graphics/juce_graphics.h>

namespace krs::test
{
// The virtual display as a user sees and touches it: pixels read back from the screen, and mouse
// input sent through the X server as if from a real pointer (XTest). Coordinates are screen pixels.
namespace xscreen
{
juce::Image grab(juce::Rectangle<int> area);

void moveTo(juce::Point<int> position);
void press();
void release();
} // namespace xscreen
} // namespace krs::test
