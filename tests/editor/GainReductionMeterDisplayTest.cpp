// The meter shows the strip frame for its smoothed value: three frames per dB from frame 76 (0 dB
// and above) to frame 16 (-20 dB and below), moving one of 25 steps per paint.

#include "EmbeddedAssets.h"
#include "GainReductionMeter.h"
#include "ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int frameWidth = 539;
constexpr int frameHeight = 261;
constexpr int frameCount = 77;

// Every frame of the strip drawn the way the dial draws one: the left 531 columns across the 539.
class StripFrames
{
public:
    StripFrames()
    {
        const auto strip = juce::ImageCache::getFromMemory(EmbeddedAssets::VU_Meter_krs_539x261x77_png,
                                                           EmbeddedAssets::VU_Meter_krs_539x261x77_pngSize);
        for (int k = 0; k < frameCount; ++k)
        {
            juce::Image frame(juce::Image::ARGB, frameWidth, frameHeight, true);
            juce::Graphics g(frame);
            g.drawImage(strip, 0, 0, frameWidth, frameHeight, 0, k * frameHeight, 531, frameHeight, false);
            digests.push_back(krs::test::pixelDigest(frame));
        }
    }

    // The frame the image shows, or -1 when it shows none of them exactly.
    int frameShownBy(const juce::Image& painted) const
    {
        const auto found = std::find(digests.begin(), digests.end(), krs::test::pixelDigest(painted));
        return found == digests.end() ? -1 : static_cast<int>(found - digests.begin());
    }

private:
    std::vector<size_t> digests;
};

const StripFrames& stripFrames()
{
    static const StripFrames instance;
    return instance;
}

class MeterDisplay : public testing::Test
{
protected:
    MeterDisplay() { meter.setBounds(0, 0, frameWidth, frameHeight); }

    int paintOnce()
    {
        juce::Image canvas(juce::Image::ARGB, frameWidth, frameHeight, true);
        juce::Graphics g(canvas);
        meter.paint(g);
        return stripFrames().frameShownBy(canvas);
    }

    int paintTimes(int paints)
    {
        int frame = -1;
        for (int i = 0; i < paints; ++i)
            frame = paintOnce();
        return frame;
    }

    GainReductionMeter::BackgroundTask task;
    GainReductionMeter meter{task};
};

TEST_F(MeterDisplay, SteadyValueShowsItsFrame)
{
    struct Case
    {
        float db;
        int frame;
    };
    for (const auto& c : {Case{3.0f, 76}, Case{0.0f, 76}, Case{-0.1f, 76}, Case{-1.0f, 73}, Case{-5.0f, 61},
                          Case{-9.9f, 47}, Case{-10.0f, 46}, Case{-10.2f, 46}, Case{-15.0f, 31},
                          Case{-19.99f, 17}, Case{-20.0f, 16}, Case{-100.0f, 16}})
    {
        task.gainReductionDb.store(c.db);
        EXPECT_EQ(paintTimes(25), c.frame) << c.db << " dB";
    }
}

TEST_F(MeterDisplay, JumpRampsOverTwentyFivePaints)
{
    EXPECT_EQ(paintOnce(), 76); // 0 until the first analysis
    task.gainReductionDb.store(-20.0f);
    EXPECT_EQ(paintOnce(), 74);    // -0.8 dB
    EXPECT_EQ(paintTimes(23), 19); // -19.2 dB after 24 steps
    EXPECT_EQ(paintOnce(), 16);    // lands on -20 dB with the 25th
}

TEST_F(MeterDisplay, SameValueAgainDoesNotRestartTheRamp)
{
    task.gainReductionDb.store(-10.0f);
    EXPECT_EQ(paintTimes(12), 62); // -4.8 dB
    // Read again on every later paint; a restarted ramp would still be short of -10 dB.
    EXPECT_EQ(paintTimes(13), 46);
}

TEST(MeterDisplayLifetime, AnalysisRunsWhileAMeterExists)
{
    GainReductionMeter::BackgroundTask task;
    task.prepare(48000.0, 512, 2);
    EXPECT_FALSE(task.isRegisteredWithThread());
    {
        GainReductionMeter meter(task);
        EXPECT_TRUE(task.isRegisteredWithThread());
        EXPECT_TRUE(meter.isTimerRunning());
        EXPECT_EQ(meter.getTimerInterval(), 20);
    }
    EXPECT_FALSE(task.isRegisteredWithThread());
}
} // namespace
