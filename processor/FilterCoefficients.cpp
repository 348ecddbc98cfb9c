#include "FilterCoefficients.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace filter_coefficients
{
namespace
{
using DoubleMakers = juce::dsp::IIR::ArrayCoefficients<double>;

std::array<float, 4> normalisedFirstOrder(const std::array<double, 4>& c)
{
    // {b0, b1, a0, a1}: the pole is -a1; keep it inside the circle after rounding.
    const double a0 = c[2];
    auto a1 = static_cast<float>(c[3] / a0);
    while (std::abs(a1) >= 1.0f)
        a1 = std::nextafter(a1, 0.0f);
    return {static_cast<float>(c[0] / a0), static_cast<float>(c[1] / a0), 1.0f, a1};
}
} // namespace

std::array<float, 4> firstOrderHighPass(double sampleRate, double frequency)
{
    return normalisedFirstOrder(DoubleMakers::makeFirstOrderHighPass(sampleRate, frequency));
}

std::array<float, 4> firstOrderLowPass(double sampleRate, double frequency)
{
    return normalisedFirstOrder(DoubleMakers::makeFirstOrderLowPass(sampleRate, frequency));
}

std::array<float, 6> secondOrderHighPass(double sampleRate, double frequency)
{
    const auto c = DoubleMakers::makeHighPass(sampleRate, frequency); // a0 is 1

    // b1 = -2 b0 exactly, so the zeros stay at DC.
    const auto b0 = static_cast<float>(c[0]);

    // A second-order section is stable when a2 < 1 and 1 + a1 + a2 > 0. At a low cutoff and a high
    // rate 1 + a1 + a2 (about 4 tan^2(pi f / fs)) is below a float's step near 2, so a1 and a2 are
    // rounded as a pair: a1 keeps that margin as closely as a float can, and never lets it reach 0.
    auto a2 = static_cast<float>(c[5]);
    while (a2 >= 1.0f)
        a2 = std::nextafter(a2, 0.0f);
    const double margin = 1.0 + c[4] + c[5];
    auto a1 = static_cast<float>(margin - 1.0 - static_cast<double>(a2));
    while (1.0 + static_cast<double>(a1) + static_cast<double>(a2) <= 0.0)
        a1 = std::nextafter(a1, 0.0f);
    return {b0, -2.0f * b0, b0, 1.0f, a1, a2};
}
} // namespace filter_coefficients
