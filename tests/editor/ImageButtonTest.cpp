// The two image buttons draw one half of their two-state strip: the toggle from its toggle state at
// the image's own size, the push button from its down state across the component's upper half.

#include "EmbeddedAssets.h"
#include "ImageComparison.h"
#include "RetroCircuitSimpleButton.h"
#include "Retrotogglebutton.h"

#include <gtest/gtest.h>

namespace
{
using krs::test::fullyTransparent;
using krs::test::region;
using krs::test::samePixels;

// Renders the component at its own bounds onto a canvas that starts fully transparent, so
// setBounds must come first. A pixel the component leaves alone stays transparent, which is what
// the fullyTransparent checks below depend on.
juce::Image paint(juce::Component& component)
{
    juce::Image canvas(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(canvas);
    component.paintEntireComponent(g, false);
    return canvas;
}

juce::Image bulbStrip()
{
    return juce::ImageCache::getFromMemory(EmbeddedAssets::bulb_on_off_113x104_png,
                                           EmbeddedAssets::bulb_on_off_113x104_pngSize);
}

juce::Image saveStrip()
{
    return juce::ImageCache::getFromMemory(EmbeddedAssets::Save_60x60_png,
                                           EmbeddedAssets::Save_60x60_pngSize);
}

TEST(Retrotogglebutton, ShowsTheHalfOfItsToggleStateAndIgnoresHoverAndPress)
{
    pellisor::Retrotogglebutton toggle("poweR Button");
    toggle.stateStrip = bulbStrip();
    // Guards the rectangles below: 208 rows are two pictures of 104, so off is rows 0 to 103 and
    // on is rows 104 to 207.
    ASSERT_EQ(toggle.stateStrip.getHeight(), 208);
    toggle.setBounds(0, 0, 113, 104);

    const auto off = region(toggle.stateStrip, {0, 0, 113, 104});
    const auto on = region(toggle.stateStrip, {0, 104, 113, 104});
    // If both halves looked alike, the comparisons below would pass whichever half was drawn.
    ASSERT_FALSE(samePixels(off, on));

    struct Case
    {
        bool toggled;
        juce::Button::ButtonState state;
    };
    // The last case goes back from on to off, so a button that kept its earlier picture would be
    // caught as well.
    for (const auto& c : {Case{false, juce::Button::buttonNormal}, Case{false, juce::Button::buttonOver},
                          Case{false, juce::Button::buttonDown}, Case{true, juce::Button::buttonNormal},
                          Case{true, juce::Button::buttonDown}, Case{false, juce::Button::buttonNormal}})
    {
        toggle.setToggleState(c.toggled, juce::dontSendNotification);
        toggle.setState(c.state);
        EXPECT_TRUE(samePixels(paint(toggle), c.toggled ? on : off))
            << "toggled " << c.toggled << ", state " << static_cast<int>(c.state);
    }
}

TEST(Retrotogglebutton, LargerBoundsShowThePictureUnscaledAtTheTopLeft)
{
    pellisor::Retrotogglebutton toggle("switcH Button");
    toggle.stateStrip = bulbStrip();
    // The 113x104 picture leaves a column of 87 (113 + 87 = 200) on the right and a band of 46
    // (104 + 46 = 150) below. The two transparent regions checked at the end overlap in the corner
    // and together cover everything outside the picture.
    toggle.setBounds(0, 0, 200, 150);
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto painted = paint(toggle);
    EXPECT_TRUE(samePixels(region(painted, {0, 0, 113, 104}), region(toggle.stateStrip, {0, 104, 113, 104})));
    EXPECT_TRUE(fullyTransparent(region(painted, {113, 0, 87, 150})));
    EXPECT_TRUE(fullyTransparent(region(painted, {0, 104, 200, 46})));
}

TEST(RetroCircuitSimpleButton, ShowsDownExactlyWhileHeldAndOnlyInItsUpperHalf)
{
    pellisor::RetroCircuitSimpleButton button("Save Button");
    button.stateStrip = saveStrip();
    // Twice the height of one 60-row picture, so the upper half is exactly 60x60 and the picture
    // is neither stretched nor shrunk. That allows an exact pixel comparison.
    button.setBounds(0, 0, 60, 120);

    const auto up = region(button.stateStrip, {0, 0, 60, 60});
    const auto down = region(button.stateStrip, {0, 60, 60, 60});
    ASSERT_FALSE(samePixels(up, down));

    for (const auto state : {juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown})
    {
        // Hover has to give the up picture, like the normal state; only buttonDown selects the
        // lower half of the strip.
        button.setState(state);
        const auto painted = paint(button);
        EXPECT_TRUE(
            samePixels(region(painted, {0, 0, 60, 60}), state == juce::Button::buttonDown ? down : up))
            << "state " << static_cast<int>(state);
        EXPECT_TRUE(fullyTransparent(region(painted, {0, 60, 60, 60})));
    }
}

TEST(RetroCircuitSimpleButton, PressAndReleaseInTheUnpaintedLowerHalfClicks)
{
    pellisor::RetroCircuitSimpleButton button("Delete Button");
    button.setBounds(0, 0, 60, 120);
    button.setVisible(true); // JUCE buttons ignore the mouse while hidden
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    // In a component 120 high the picture ends at row 60, so y = 100 is well inside the part that
    // paints nothing but must still take the mouse.
    const juce::Point<float> lowerHalf(30.0f, 100.0f);
    const auto time = juce::Time::getCurrentTime();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Built by hand, with the button as both the event's component and its originator, so the
    // position is already in the button's own coordinates and no real pointer is needed.
    const juce::MouseEvent press(source, lowerHalf, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &button,
                                 &button, time, lowerHalf, time, 1, false);
    juce::Component& asComponent = button; // the mouse handlers are protected in Button
    asComponent.mouseDown(press);
    // A JUCE button clicks on release by default, and only if it was down before, so the press has
    // to register first.
    EXPECT_TRUE(button.isDown());
    const juce::MouseEvent release(source, lowerHalf, juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &button,
                                   &button, time, lowerHalf, time, 1, false);
    asComponent.mouseUp(release);
    // onClick has run by the time mouseUp returns, so no message loop is needed before counting.
    EXPECT_EQ(clicks, 1);
}

TEST(ImageButtons, WithoutAStripPaintNothing)
{
    // Neither button is given a strip, so stateStrip is a null image of size zero. The toggle is
    // switched on so that the lower-half path is covered too.
    pellisor::Retrotogglebutton toggle("t");
    toggle.setBounds(0, 0, 50, 50);
    toggle.setToggleState(true, juce::dontSendNotification);
    pellisor::RetroCircuitSimpleButton button("b");
    button.setBounds(0, 0, 50, 50);
    EXPECT_TRUE(fullyTransparent(paint(toggle)));
    EXPECT_TRUE(fullyTransparent(paint(button)));
}

TEST(ImageButtons, OddStripHeightNeverShowsItsLastRow)
{
    // 2n + 1 rows: halves of n rows; the bottom row is a colour that must never appear.
    juce::Image strip(juce::Image::ARGB, 4, 7, true);
    // Seven rows give halves of 7 / 2 = 3: blue is rows 0 to 2, green rows 3 to 5, and red row 6
    // is left over.
    strip.clear({0, 0, 4, 3}, juce::Colours::blue);
    strip.clear({0, 3, 4, 3}, juce::Colours::green);
    strip.clear({0, 6, 4, 1}, juce::Colours::red);
    pellisor::Retrotogglebutton toggle("t");
    toggle.stateStrip = strip;
    // The bounds are as high as the whole strip, so a half taken one row too tall would have room
    // to show the red row.
    toggle.setBounds(0, 0, 4, 7);
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto painted = paint(toggle);
    EXPECT_TRUE(samePixels(region(painted, {0, 0, 4, 3}), region(strip, {0, 3, 4, 3})));
    EXPECT_TRUE(fullyTransparent(region(painted, {0, 3, 4, 4})));
}
} // namespace
