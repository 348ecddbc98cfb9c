#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pellisor
{
// Frame size of a knob strip and the factor that maps the slider's position 0..1 to a frame.
struct FilmstripKnobGeometry
{
    int frameWidth;
    int frameHeight;
    double positionToFrame;
};

// Draws a rotary slider as one frame of a vertical filmstrip (frame 0 at the top). The frame comes
// from the slider's own value and range, not from JUCE's proportional position, and is copied 1:1:
// the editor's scale transform does all scaling.
class FilmstripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~FilmstripKnobLookAndFeel() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The frame for a value: rounded up, so only the minimum itself shows frame 0. A slider whose
    // range is empty shows frame 0.
    static int frameForValue(double value, double minimum, double maximum, double positionToFrame);

    juce::Image knobStrip;

protected:
    FilmstripKnobLookAndFeel(const void* pngData, int pngSize, FilmstripKnobGeometry geometry);

private:
    const FilmstripKnobGeometry geometry;
};
} // namespace pellisor
