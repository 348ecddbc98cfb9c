#include "GainReductionMeter.h"

#include <cmath>

namespace
{
constexpr float attackTimeMs = 100.0f;
constexpr float releaseTimeMs = 1100.0f;
constexpr int windowsPerSecond = 50; // 20 ms windows
constexpr int analysisIntervalMilliseconds = 4;
// Deliberately not 1: the reading leans on the input level as well as on the level ratio, and can be
// positive.
constexpr double inputLevelExponent = 1.3;
constexpr double floorDb = -100.0;
} // namespace

GainReductionMeter::BackgroundTask::BackgroundTask() = default;

GainReductionMeter::BackgroundTask::~BackgroundTask()
{
    // Off the worker first: runTask must never see a destroyed follower.
    unregisterFromThread();
}

float GainReductionMeter::BackgroundTask::getGainReductionDb() const noexcept
{
    return gainReductionDb.load();
}

void GainReductionMeter::BackgroundTask::prepareTask(double sampleRate, int samplesPerBlock,
                                                     int& windowLength, int& analysisIntervalMs)
{
    ballistics.prepare({sampleRate, static_cast<juce::uint32>(std::max(samplesPerBlock, 0)), 2});
    ballistics.setAttackTime(attackTimeMs);
    ballistics.setReleaseTime(releaseTimeMs);
    ballistics.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::RMS);

    windowLength = static_cast<int>(sampleRate / windowsPerSecond);
    analysisIntervalMs = analysisIntervalMilliseconds;
}

void GainReductionMeter::BackgroundTask::runTask(const juce::AudioBuffer<float>& window)
{
    const int numSamples = window.getNumSamples();
    // Both levels are needed; a window without them reads as no reduction.
    if (numSamples <= 0 || window.getNumChannels() < 2)
    {
        gainReductionDb.exchange(0.0f);
        return;
    }

    const float* input = window.getReadPointer(0);
    const float* output = window.getReadPointer(1);
    float inputLevel = 0.0f;
    float outputLevel = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        inputLevel = ballistics.processSample(0, std::abs(input[i]));
        outputLevel = ballistics.processSample(1, std::abs(output[i]));
    }

    double result = 0.0;
    if (inputLevel != 0.0f)
    {
        const double ratio =
            static_cast<double>(outputLevel) / std::pow(static_cast<double>(inputLevel), inputLevelExponent);
        // ratio is 0 for a silent output and not a number once a follower has seen one.
        result = ratio > 0.0 ? std::max(20.0 * std::log10(ratio), floorDb) : floorDb;
    }
    gainReductionDb.exchange(static_cast<float>(result));
}
