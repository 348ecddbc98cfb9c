#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pellisor
{
// Look-and-feel of the preset selector: a transparent box whose text is the embedded font at height
// 40, and a black drop-down menu (sub-menus included) with antique-white rows in the same font.
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont(juce::ComboBox& box) override;

private:
    static juce::Font makePresetFont();
    void drawSeparator(juce::Graphics& g, const juce::Rectangle<int>& area) const;

    // Corner radius of the menu background, the highlight and separators: plain rectangles at 0.
    float cornerSize = 0.0f;
};
} // namespace pellisor
