#pragma once

#include <juce_graphics/juce_graphics.h>

namespace krs::test
{
// The (virtual) display as a user sees and touches it: pixels read back from the screen, and mouse
// input sent through the window system as if from a real pointer. Coordinates are screen pixels.
// One implementation per window system (X11 with XTest, Win32 with GDI and SendInput), each kept in
// a file of its own so that the system's headers stay out of the tests.
namespace desktop
{
juce::Image grab(juce::Rectangle<int> area);

void moveTo(juce::Point<int> position);
void press();
void release();
} // namespace desktop
} // namespace krs::test
