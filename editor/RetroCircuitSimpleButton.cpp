#include "RetroCircuitSimpleButton.h"

namespace pellisor
{
RetroCircuitSimpleButton::RetroCircuitSimpleButton(const juce::String& buttonName) : juce::Button(buttonName)
{
}

RetroCircuitSimpleButton::~RetroCircuitSimpleButton() = default;

void RetroCircuitSimpleButton::paintButton(juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const int half = stateStrip.getHeight() / 2;
    const int sourceY = shouldDrawButtonAsDown ? half : 0;
    g.drawImage(stateStrip, 0, 0, getWidth(), getHeight() / 2, 0, sourceY, stateStrip.getWidth(), half,
                false);
}
} // namespace pellisor
