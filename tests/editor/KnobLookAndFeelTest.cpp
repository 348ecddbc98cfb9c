// The knob look-and-feels show the strip frame that the slider's value picks, copied 1:1.

#include "ImageComparison.h"
#include "KnobLookAndFeels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using pellisor::FilmstripKnobLookAndFeel;

// One row of the parameterised test. It holds a factory rather than a finished look-and-feel
// because GoogleTest copies parameter values and a unique_ptr can't be copied; each test builds
// its own object. Frames count from 0 at the top of the strip.
struct KnobCase
{
    const char* name;
    std::function<std::unique_ptr<FilmstripKnobLookAndFeel>()> make;
    int frameWidth, frameHeight, frameCount;
    double minimum, maximum, interval, value;
    int expectedFrame;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KnobCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KnobCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.value;
}

// This and the two factories below return the base type, so that all three fit the make member of
// KnobCase.
std::unique_ptr<FilmstripKnobLookAndFeel> preDrive()
{
    return std::make_unique<pellisor::CustomLookAndFeel2b>();
}
std::unique_ptr<FilmstripKnobLookAndFeel> smallKnob()
{
    return std::make_unique<pellisor::CustomLookAndFeel3>();
}
std::unique_ptr<FilmstripKnobLookAndFeel> driveType()
{
    return std::make_unique<pellisor::CustomLookAndFeel3b>();
}

// Paints the slider through the look-and-feel the way JUCE does for a slider without a text box.
juce::Image paintKnob(FilmstripKnobLookAndFeel& lookAndFeel, juce::Slider& slider, int width, int height)
{
    juce::Image canvas(juce::Image::ARGB, width, height, true);
    juce::Graphics g(canvas);
    // The position goes in as a proportion from 0 to 1, as JUCE passes it, with the slider itself
    // as the last argument, from which the value and range can be read.
    lookAndFeel.drawRotarySlider(
        g, 0, 0, width, height, static_cast<float>(slider.valueToProportionOfLength(slider.getValue())),
        slider.getRotaryParameters().startAngleRadians, slider.getRotaryParameters().endAngleRadians, slider);
    return canvas;
}

class KnobFrameTest : public testing::TestWithParam<KnobCase>
{
};

TEST_P(KnobFrameTest, ShowsTheFrameItsValuePicks)
{
    const auto& c = GetParam();
    auto lookAndFeel = c.make();
    // The strip must hold exactly frameCount frames, for example 77 * 287 = 22099 rows, or the
    // expected rectangle below would cut across two frames. ASSERT stops before any such
    // comparison.
    ASSERT_FALSE(lookAndFeel->knobStrip.isNull());
    ASSERT_EQ(lookAndFeel->knobStrip.getWidth(), c.frameWidth);
    ASSERT_EQ(lookAndFeel->knobStrip.getHeight(), c.frameHeight * c.frameCount);

    juce::Slider slider;
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // The range must be set before the value, because a slider limits a value to its current range
    // and 100 would not fit the default range of 0 to 10.
    slider.setRange(c.minimum, c.maximum, c.interval);
    slider.setValue(c.value, juce::dontSendNotification);

    // The canvas is exactly one frame in size, so the whole painted image can be compared with one
    // region of the strip.
    const auto painted = paintKnob(*lookAndFeel, slider, c.frameWidth, c.frameHeight);
    const auto expected = krs::test::region(
        lookAndFeel->knobStrip, {0, c.expectedFrame * c.frameHeight, c.frameWidth, c.frameHeight});
    EXPECT_TRUE(krs::test::samePixels(painted, expected)) << "expected frame " << c.expectedFrame;

    // Neighbouring frames differ, so the comparison tells frames apart.
    const int neighbour = c.expectedFrame > 0 ? c.expectedFrame - 1 : 1;
    EXPECT_FALSE(krs::test::samePixels(
        painted, krs::test::region(lookAndFeel->knobStrip,
                                   {0, neighbour * c.frameHeight, c.frameWidth, c.frameHeight})));
}

// The frame is the proportion times a factor, rounded up. For the predrive default, (0.32 - 0.01)
// / 1.99 * 76 = 11.84 gives 12, and a single step above the minimum already gives 1. The small
// knob fits a factor of 73: the middle, 36.5, gives 37, and the maximum gives 73 although the
// strip has 77 frames.
INSTANTIATE_TEST_SUITE_P(
    Frames, KnobFrameTest,
    testing::Values(KnobCase{"predrive min", preDrive, 330, 287, 77, 0.01, 2.0, 0.0001, 0.01, 0},
                    KnobCase{"predrive max", preDrive, 330, 287, 77, 0.01, 2.0, 0.0001, 2.0, 76},
                    KnobCase{"predrive default", preDrive, 330, 287, 77, 0.01, 2.0, 0.0001, 0.32, 12},
                    KnobCase{"predrive one step up", preDrive, 330, 287, 77, 0.01, 2.0, 0.0001, 0.0101, 1},
                    KnobCase{"postgain 0 dB", smallKnob, 90, 87, 77, -24.0, 24.0, 0.1, 0.0, 37},
                    KnobCase{"mix 100 %", smallKnob, 90, 87, 77, 0.0, 100.0, 0.1, 100.0, 73},
                    KnobCase{"drive type 0", driveType, 274, 278, 6, 0.0, 5.0, 1.0, 0.0, 0},
                    KnobCase{"drive type 1", driveType, 274, 278, 6, 0.0, 5.0, 1.0, 1.0, 1},
                    KnobCase{"drive type 2", driveType, 274, 278, 6, 0.0, 5.0, 1.0, 2.0, 2},
                    KnobCase{"drive type 3", driveType, 274, 278, 6, 0.0, 5.0, 1.0, 3.0, 3},
                    KnobCase{"drive type 4", driveType, 274, 278, 6, 0.0, 5.0, 1.0, 4.0, 4},
                    KnobCase{"drive type 5", driveType, 274, 278, 6, 0.0, 5.0, 1.0, 5.0, 5}));

TEST(KnobLookAndFeel, FrameIsCopiedUnscaledAtTheTopLeftWhateverTheSliderSizeAndAngles)
{
    pellisor::CustomLookAndFeel3b lookAndFeel;
    juce::Slider slider;
    slider.setRange(0.0, 5.0, 1.0);
    slider.setValue(3.0, juce::dontSendNotification);
    // Unusual angles, and a canvas larger than the 274x278 frame, must change neither the frame
    // picked nor its place. What remains is 126 columns on the right and 122 rows below.
    slider.setRotaryParameters(0.3f, 1.2f, true);

    const auto painted = paintKnob(lookAndFeel, slider, 400, 400);
    EXPECT_TRUE(krs::test::samePixels(krs::test::region(painted, {0, 0, 274, 278}),
                                      krs::test::region(lookAndFeel.knobStrip, {0, 3 * 278, 274, 278})));
    EXPECT_TRUE(krs::test::fullyTransparent(krs::test::region(painted, {274, 0, 126, 400})));
    EXPECT_TRUE(krs::test::fullyTransparent(krs::test::region(painted, {0, 278, 400, 122})));
}

TEST(KnobLookAndFeel, FrameRuleRoundsUpAndAnEmptyRangeShowsFrameZero)
{
    struct Case
    {
        double value, minimum, maximum, factor;
        int frame;
    };
    // The tiny 1e-9 * 76 already rounds up to 1, while 0.25 * 76 is exactly 19 and stays there. In
    // the last case minimum equals maximum, where the proportion would be 0 / 0, so frame 0 has to
    // be chosen without dividing.
    for (const auto& c :
         {Case{0.0, 0.0, 1.0, 76.0, 0}, Case{1e-9, 0.0, 1.0, 76.0, 1}, Case{0.25, 0.0, 1.0, 76.0, 19},
          Case{1.0, 0.0, 1.0, 73.0, 73}, Case{0.5, 0.5, 0.5, 76.0, 0}})
        EXPECT_EQ(FilmstripKnobLookAndFeel::frameForValue(c.value, c.minimum, c.maximum, c.factor), c.frame)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(KnobLookAndFeel, NullStripDrawsNothing)
{
    pellisor::CustomLookAndFeel3 lookAndFeel;
    // The look-and-feel has its strip from construction on, so it has to be emptied afterwards to
    // reach the null case.
    lookAndFeel.knobStrip = {};
    juce::Slider slider;
    slider.setRange(0.0, 100.0, 0.1);
    slider.setValue(50.0, juce::dontSendNotification);
    EXPECT_TRUE(krs::test::fullyTransparent(paintKnob(lookAndFeel, slider, 90, 87)));
}
} // namespace
