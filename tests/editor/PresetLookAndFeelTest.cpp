// The preset look-and-feel's drawing, painted into images without a display and read back pixel by
// pixel: a transparent box, a black menu, where separators and ticks land, the colours of rows.

#include "PresetLookAndFeel.h"
#include "EmbeddedAssets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The last argument clears the image, so a pixel with non-zero alpha afterwards can only come from
// the drawing under test.
juce::Image transparentImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true);
}

// The smallest rectangle holding every pixel that is not fully transparent; empty when there is none.
juce::Rectangle<int> drawnArea(const juce::Image& image)
{
    // Stays empty until the first drawn pixel replaces it; later pixels widen it. Drawn pixels at
    // (15, 30) and (104, 30) give {15, 30, 90, 1}.
    juce::Rectangle<int> area;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                area = any ? area.getUnion(pixel) : pixel;
                any = true;
            }
    return area;
}

// Compares the full ARGB value, so edge pixels that anti-aliasing has blended do not count. That
// is why the callers ask for more than zero or exactly zero and not for a certain number.
int countPixels(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y) == colour ? 1 : 0;
    return count;
}

// Paints a box with one selected item at a fixed 400 by 80; the selection gives it a text to draw.
juce::Image paintedBox(juce::LookAndFeel& lookAndFeel)
{
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.setBounds(0, 0, 400, 80);
    box.addItem("Default", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    auto image = transparentImage(400, 80);
    {
        // The graphics context ends with this scope, before the image is handed back to be read.
        juce::Graphics g(image);
        box.paintEntireComponent(g, false);
    }
    // The look-and-feel belongs to the caller, so the box lets go of it before it is destroyed.
    box.setLookAndFeel(nullptr);
    return image;
}

TEST(PresetLookAndFeel, TheBoxDrawsOnlyItsTextAndArrow)
{
    pellisor::PresetLookAndFeel presetLookAndFeel;
    juce::LookAndFeel_V4 plain;

    // Above and below the text, the plain box paints its background and outline; this one nothing.
    for (const auto& [lookAndFeel, transparent] :
         std::vector<std::pair<juce::LookAndFeel*, bool>>{{&presetLookAndFeel, true}, {&plain, false}})
    {
        // The plain look-and-feel is the counter-check: its edge rows must show pixels, which
        // proves that the count below would notice a background or an outline.
        const auto image = paintedBox(*lookAndFeel);
        int opaqueEdgePixels = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            for (const int y : {0, 1, 2, 77, 78, 79})
                opaqueEdgePixels += image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
        EXPECT_EQ(opaqueEdgePixels == 0, transparent);
        EXPECT_FALSE(drawnArea(image).isEmpty()) << "the text and the arrow are drawn";
    }
}

TEST(PresetLookAndFeel, TheBoxTextIsTheEmbeddedFontAtHeight40WhateverTheBoxSize)
{
    pellisor::PresetLookAndFeel lookAndFeel;
    const auto embedded = juce::Typeface::createSystemTypefaceFor(
        EmbeddedAssets::basic_sans_serif_7_ttf,
        static_cast<size_t>(EmbeddedAssets::basic_sans_serif_7_ttfSize));
    ASSERT_NE(embedded, nullptr);

    // A box of height 10 is lower than the font and one of 300 far higher, so a font size derived
    // from the box would miss 40 in at least one round.
    for (const int height : {10, 80, 300})
    {
        juce::ComboBox box;
        box.setSize(400, height);
        const auto font = lookAndFeel.getComboBoxFont(box);
        EXPECT_FLOAT_EQ(font.getHeight(), 40.0f) << height;
        EXPECT_EQ(font.getTypefaceName(), embedded->getName()) << height;
    }
}

TEST(PresetLookAndFeel, TheMenuIsABlackPanelOverTheGivenArea)
{
    pellisor::PresetLookAndFeel lookAndFeel;
    // Ten pixels wider and higher than the 50 by 30 panel, so paint that spills over its right or
    // bottom edge is seen.
    auto image = transparentImage(60, 40);
    {
        juce::Graphics g(image);
        lookAndFeel.drawPopupMenuBackground(g, 50, 30);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const auto inside = x < 50 && y < 30;
            ASSERT_EQ(image.getPixelAt(x, y), inside ? juce::Colours::black : juce::Colour())
                << x << ", " << y << ": square corners, nothing outside";
        }
    // The panel's black does not come from this colour ID, which keeps another value; changing the
    // ID's colour and changing the panel are separate matters.
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xff3e4042));
}

TEST(PresetLookAndFeel, ASeparatorIsOneLineAcrossTheMiddleOfItsRow)
{
    struct Case
    {
        juce::Rectangle<int> row;
        juce::Rectangle<int> line; // empty: nothing drawn
    };
    // The line keeps 5 pixels clear at each side and sits (height - 1) / 2 below the row's top: a
    // row at x 10, y 20, 100 wide and 21 high gives x 15, width 90 and y 20 + 10 = 30. A width of
    // 10 leaves nothing between the margins, 11 leaves one pixel.
    const std::vector<Case> cases{
        {{10, 20, 100, 21}, {15, 30, 90, 1}},
        {{10, 20, 100, 1}, {15, 20, 90, 1}},
        {{10, 20, 100, 6}, {15, 22, 90, 1}}, // 2.5 rounds to even
        {{10, 20, 100, 0}, {}},
        {{10, 20, 10, 21}, {}},
        {{10, 20, 11, 21}, {15, 30, 1, 1}},
    };
    pellisor::PresetLookAndFeel lookAndFeel;
    // Taken through the same colour conversion as the drawing, so the rounding of 0.3 to an 8-bit
    // alpha need not be written out here.
    const auto expectedAlpha =
        lookAndFeel.findColour(juce::PopupMenu::textColourId).withAlpha(0.3f).getAlpha();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row.toString());
        auto image = transparentImage(200, 80);
        {
            juce::Graphics g(image);
            // The row is passed as a separator and still gets a text. Were the text drawn as well,
            // the drawn area would outgrow the one-pixel line.
            lookAndFeel.drawPopupMenuItem(g, c.row, true, true, false, false, false, "text", "", nullptr,
                                          nullptr);
        }
        const auto drawn = drawnArea(image);
        EXPECT_EQ(drawn, c.line);
        // The cases that draw nothing have no pixel to sample.
        if (!drawn.isEmpty())
        {
            EXPECT_EQ(image.getPixelAt(drawn.getX(), drawn.getY()).getAlpha(), expectedAlpha);
        }
    }
}

TEST(PresetLookAndFeel, OnlyAnActiveHighlightedRowIsFilledOtherTextIsAntiqueWhite)
{
    struct Case
    {
        bool active;
        bool highlighted;
        bool filled;
    };
    pellisor::PresetLookAndFeel lookAndFeel;
    const auto highlight = lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId);
    const auto highlightedText = lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId);
    const juce::Rectangle<int> row(10, 10, 300, 50);
    // Passed as the item's own text colour, and chosen so that a single red pixel shows the
    // drawing used it.
    const juce::Colour red(0xffff0000);

    // The third case matters most: an inactive row under the mouse is highlighted but must look
    // like one that is not.
    for (const auto& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, false}})
    {
        SCOPED_TRACE(juce::String(c.active ? "active" : "inactive") + (c.highlighted ? ", highlighted" : ""));
        auto image = transparentImage(320, 70);
        {
            juce::Graphics g(image);
            const juce::Colour textColour(red);
            lookAndFeel.drawPopupMenuItem(g, row, false, c.active, c.highlighted, false, false, "WWWW", "",
                                          nullptr, &textColour);
        }
        // The fill covers the row reduced by one unit; the row's own edge stays clear.
        EXPECT_EQ(image.getPixelAt(row.getX() + 1, row.getY() + 1), c.filled ? highlight : juce::Colour());
        EXPECT_EQ(image.getPixelAt(row.getX(), row.getY()), juce::Colour());

        // Whole text pixels have the text colour; the given colour never shows.
        const auto expectedText = c.filled ? highlightedText : juce::Colours::antiquewhite;
        EXPECT_GT(countPixels(image, expectedText), 0);
        EXPECT_EQ(countPixels(image, red), 0);
    }
}

// JUCE paints each menu row with its own origin at the row's corner.
TEST(PresetLookAndFeel, ATickedRowWithoutIconFillsATinyTickAtTheRowCorner)
{
    pellisor::PresetLookAndFeel lookAndFeel;
    const juce::Rectangle<int> row(0, 0, 200, 40);
    auto image = transparentImage(260, 80);
    {
        juce::Graphics g(image);
        // Text, shortcut and icon are left out, so whatever is drawn is the tick.
        lookAndFeel.drawPopupMenuItem(g, row, false, true, false, true, false, "", "", nullptr, nullptr);
    }
    const auto drawn = drawnArea(image);
    // Has to come first: an empty rectangle at the origin would pass the containment check below.
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(juce::Rectangle<int>(0, 0, 2, 1).contains(drawn)) << drawn.toString();
}
} // namespace
