#include "Retrotogglebutton.h"

namespace pellisor
{
Retrotogglebutton::Retrotogglebutton(const juce::String& buttonText) : juce::ToggleButton(buttonText) {}

Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton(juce::Graphics& g, bool, bool)
{
    const int width = stateStrip.getWidth();
    const int half = stateStrip.getHeight() / 2;
    const int sourceY = getToggleState() ? half : 0;
    g.drawImage(stateStrip, 0, 0, width, half, 0, sourceY, width, half, false);
}
} // namespace pellisor
