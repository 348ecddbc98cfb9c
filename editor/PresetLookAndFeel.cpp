#include "PresetLookAndFeel.h"

#include "EmbeddedAssets.h"

#include <algorithm>

namespace pellisor
{
PresetLookAndFeel::PresetLookAndFeel()
{
    // Only the text and the arrow of the box show over the editor's background picture.
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000));
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff3e4042));
}

// A fresh typeface on every call: the look-and-feel keeps nothing between paints.
juce::Font PresetLookAndFeel::makePresetFont()
{
    juce::Font font(juce::Typeface::createSystemTypefaceFor(
        EmbeddedAssets::basic_sans_serif_7_ttf,
        static_cast<size_t>(EmbeddedAssets::basic_sans_serif_7_ttfSize)));
    font.setHeight(40.0f);
    return font;
}

void PresetLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), cornerSize);
}

void PresetLookAndFeel::drawSeparator(juce::Graphics& g, const juce::Rectangle<int>& area) const
{
    const juce::Rectangle<int> r(area.getX() + 5, area.getY(), std::max(0, area.getWidth() - 10),
                                 std::max(0, area.getHeight()));
    const auto offset =
        std::min(r.getHeight(), juce::roundToInt(static_cast<float>(r.getHeight()) * 0.5f - 0.5f));

    g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.3f));
    g.fillRoundedRectangle(
        juce::Rectangle<int>(r.getX(), r.getY() + offset, r.getWidth(), std::min(1, r.getHeight() - offset))
            .toFloat(),
        cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                          bool hasSubMenu, const juce::String& text,
                                          const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                          const juce::Colour* textColour)
{
    juce::ignoreUnused(textColour);

    if (isSeparator)
    {
        drawSeparator(g, area);
        return;
    }

    juce::Rectangle<int> r(area.getX() + 1, area.getY() + 1, std::max(0, area.getWidth() - 2),
                           std::max(0, area.getHeight() - 2));

    if (isActive && isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle(r.toFloat(), cornerSize);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(juce::Colours::antiquewhite);
    }

    const auto margin = std::min(5, area.getWidth() / 20);
    r.setX(r.getX() + margin);
    r.setWidth(std::max(0, r.getWidth() - 2 * margin));

    const auto font = makePresetFont();
    g.setFont(font);

    const auto iconWidth = std::min(r.getWidth(), 40);
    const juce::Rectangle<int> iconArea(r.getX(), r.getY(), iconWidth, r.getHeight());
    r.setX(r.getX() + iconWidth);
    r.setWidth(r.getWidth() - iconWidth);

    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea.toFloat(),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        const auto gap = std::min(r.getWidth(), 40);
        r.setX(r.getX() + gap);
        r.setWidth(r.getWidth() - gap);
    }
    else if (isTicked)
    {
        // The target has no width, so the tick keeps its own size at the row's corner (JUCE's fit
        // returns the identity for it).
        const auto tick = getTickShape(1.0f);
        const auto target = iconArea.reduced(iconArea.getWidth(), 0).toFloat();
        g.fillPath(tick, tick.getTransformToScaleToFit(target, true, juce::Justification::centred));
    }

    if (hasSubMenu)
    {
        const auto arrowHeight = getPopupMenuFont().getAscent();
        r.setWidth(std::max(0, r.getWidth() - static_cast<int>(arrowHeight)));
        const auto arrowX = static_cast<float>(r.getX() + r.getWidth());
        const auto centreY = static_cast<float>(r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath(arrowX, centreY - arrowHeight / 2.0f);
        arrow.lineTo(arrowX + 0.6f * arrowHeight, centreY);
        arrow.lineTo(arrowX, centreY + arrowHeight / 2.0f);
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }

    const juce::Rectangle<int> textArea(r.getX(), r.getY(), std::max(0, r.getWidth() - 3), r.getHeight());
    g.drawFittedText(text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

juce::Font PresetLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    juce::ignoreUnused(box);
    return makePresetFont();
}
} // namespace pellisor
