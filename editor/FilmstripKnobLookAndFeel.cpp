/*
 * Turns a slider's value into a frame number and copies that frame out of a strip that the object
 * keeps hold of between paints.
 */
#include "FilmstripKnobLookAndFeel.h"

#include <cmath>

namespace pellisor
{
FilmstripKnobLookAndFeel::FilmstripKnobLookAndFeel(const void* pngData, int pngSize,
                                                   FilmstripKnobGeometry knobGeometry)
    : geometry(knobGeometry)
{
    // The cache hands every editor the same decoded strip while one of them holds it.
    knobStrip = juce::ImageCache::getFromMemory(pngData, pngSize);
}

FilmstripKnobLookAndFeel::~FilmstripKnobLookAndFeel() = default;

int FilmstripKnobLookAndFeel::frameForValue(double value, double minimum, double maximum,
                                            double positionToFrame)
{
    const double position = (value - minimum) / (maximum - minimum);
    // With a factor of 73, the middle of the range gives 36.5 and so frame 37; the maximum gives
    // frame 73.
    const double frame = std::ceil(position * positionToFrame);
    // 0/0 yields NaN, which has no defined conversion to int, so it is caught before the cast.
    if (std::isnan(frame)) // an empty range
        return 0;
    return static_cast<int>(frame);
}

void FilmstripKnobLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int, int, float, float,
                                                float, juce::Slider& slider)
{
    if (knobStrip.isNull())
        return;

    const int frame =
        frameForValue(slider.getValue(), slider.getMinimum(), slider.getMaximum(), geometry.positionToFrame);
    // Frame 2 of an 87-high strip starts at row 174.
    g.drawImage(knobStrip, x, y, geometry.frameWidth, geometry.frameHeight, 0, frame * geometry.frameHeight,
                geometry.frameWidth, geometry.frameHeight, false);
}
} // namespace pellisor
