#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pellisor
{
// An on/off toggle drawn from a two-state strip: off in the top half, on in the bottom half, copied
// 1:1 at the top-left corner. Hover and press change nothing on screen; only the toggle state does.
class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton(const juce::String& buttonText);
    ~Retrotogglebutton() override;

    juce::Image stateStrip; // assigned by the owner

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;
};
} // namespace pellisor
