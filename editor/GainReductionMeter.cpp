// The meter's display; its analysis task (declared with it) lives with the processor.
#include "GainReductionMeter.h"

#include "EmbeddedAssets.h"

namespace
{
constexpr int frameWidth = 539;
constexpr int frameHeight = 261;
// The right-most 8 columns of the strip's frames are not part of the dial.
constexpr int sourceWidth = 531;
constexpr int smoothingSteps = 25;
} // namespace

GainReductionMeter::GainReductionMeter(BackgroundTask& task) : backgroundTask(task)
{
    meterSmoother.reset(smoothingSteps);
    meterSmoother.setCurrentAndTargetValue(0.0f);
    backgroundTask.setShouldBeRunning(true);
    startTimerHz(50);
}

GainReductionMeter::~GainReductionMeter()
{
    backgroundTask.setShouldBeRunning(false);
    // A host may close the window from a thread JUCE does not take for its message thread just then;
    // a timer still running there trips JUCE's check.
    stopTimer();
}

void GainReductionMeter::timerCallback()
{
    // A paint with no ramp running and the same value again would show the same frame and leave the
    // smoother as it is; skipping it keeps a still needle free.
    if (!meterSmoother.isSmoothing() &&
        juce::approximatelyEqual(backgroundTask.gainReductionDb.load(), meterSmoother.getTargetValue()))
        return;
    repaint();
}

void GainReductionMeter::paint(juce::Graphics& g)
{
    meterSmoother.setTargetValue(backgroundTask.gainReductionDb.load());

    // Looked up on every paint: the cache keeps the decoded strip while any meter uses it, and the
    // meter holds none of its own.
    const auto strip = juce::ImageCache::getFromMemory(EmbeddedAssets::VU_Meter_krs_539x261x77_png,
                                                       EmbeddedAssets::VU_Meter_krs_539x261x77_pngSize);
    const float smoothedDb = meterSmoother.getNextValue();

    g.setOpacity(1.0f);
    // Three frames per dB from frame 76 (0 dB and above) down to frame 16 (-20 dB and below).
    const float position = juce::jmin(1.0f, juce::jmax(0.0f, smoothedDb + 20.0f) / 20.0f);
    const int framesDown = static_cast<int>((1.0f - position) * 60.0f);
    const int sourceY = static_cast<int>(static_cast<float>(framesDown) * static_cast<float>(-frameHeight) +
                                         static_cast<float>(strip.getHeight() - frameHeight));
    g.drawImage(strip, 0, 0, frameWidth, frameHeight, 0, sourceY, sourceWidth, frameHeight, false);
}
