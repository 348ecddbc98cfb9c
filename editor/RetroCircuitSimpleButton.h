#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pellisor
{
// A push button drawn from a two-state strip: up in the top half, down in the bottom half. The
// chosen half fills the component's upper half; the lower half is left unpainted but still clicks.
class RetroCircuitSimpleButton : public juce::Button
{
public:
    explicit RetroCircuitSimpleButton(const juce::String& buttonName);
    ~RetroCircuitSimpleButton() override;

    juce::Image stateStrip; // assigned by the owner

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;
};
} // namespace pellisor
