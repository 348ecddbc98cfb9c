// The chain's filter coefficients at every rate up to 768 kHz: JUCE's double-precision design to
// within float rounding, with every pole strictly inside the unit circle. At 750 kHz rounding each
// coefficient of the 35 Hz high-pass to its nearest float on its own puts a pole on the circle.

#include "FilterCoefficients.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace
{
using DoubleMakers = juce::dsp::IIR::ArrayCoefficients<double>;

const double rates[] = {8000.0,   11025.0,  22050.0,  32000.0,  44100.0,  48000.0,  88200.0, 96000.0,
                        176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 750000.0, 768000.0};

// Largest pole magnitude of 1 + a1 z^-1 + a2 z^-2, in double.
double largestPole(double a1, double a2)
{
    const auto root = std::sqrt(std::complex<double>(a1 * a1 - 4.0 * a2));
    return std::max(std::abs((-a1 + root) / 2.0), std::abs((-a1 - root) / 2.0));
}

class FilterCoefficientsTest : public testing::TestWithParam<double>
{
};

TEST_P(FilterCoefficientsTest, FirstOrderFiltersAreTheDoubleDesignRoundedWithThePoleInside)
{
    const double rate = GetParam();
    struct Case
    {
        const char* name;
        std::array<float, 4> made;
        std::array<double, 4> design;
    };
    const double lowPassCutoff = std::min(20000.0, 20000.0 * rate / 44100.0);
    for (const auto& c : {Case{"20 Hz high-pass", filter_coefficients::firstOrderHighPass(rate, 20.0),
                               DoubleMakers::makeFirstOrderHighPass(rate, 20.0)},
                          Case{"low-pass", filter_coefficients::firstOrderLowPass(rate, lowPassCutoff),
                               DoubleMakers::makeFirstOrderLowPass(rate, lowPassCutoff)}})
    {
        const double a0 = c.design[2];
        EXPECT_EQ(c.made[2], 1.0f) << c.name;
        for (int k : {0, 1, 3})
            EXPECT_NEAR(c.made[static_cast<size_t>(k)], c.design[static_cast<size_t>(k)] / a0, 1.2e-7)
                << c.name << ", coefficient " << k;
        EXPECT_LT(std::abs(static_cast<double>(c.made[3])), 1.0) << c.name;
    }
}

TEST_P(FilterCoefficientsTest, PostModelHighPassIsTheDoubleDesignWithItsPolesInsideAndItsZerosAtDc)
{
    const double rate = GetParam();
    const auto made = filter_coefficients::secondOrderHighPass(rate, 35.0);
    const auto design = DoubleMakers::makeHighPass(rate, 35.0);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(made[k], design[k], 2.4e-7) << "coefficient " << k;

    EXPECT_EQ(made[0] + made[1] + made[2], 0.0f) << "the zeros stay at DC";
    const double a1 = made[4];
    const double a2 = made[5];
    EXPECT_GT(1.0 + a1 + a2, 0.0);
    EXPECT_LT(largestPole(a1, a2), 1.0);

    // Where float coefficients can still place the corner, it is at 35 Hz (-3 dB).
    if (rate <= 192000.0)
    {
        const auto z = std::polar(1.0, 2.0 * juce::MathConstants<double>::pi * 35.0 / rate);
        const auto response = (static_cast<double>(made[0]) + static_cast<double>(made[1]) / z +
                               static_cast<double>(made[2]) / (z * z)) /
                              (1.0 + a1 / z + a2 / (z * z));
        EXPECT_NEAR(20.0 * std::log10(std::abs(response)), -3.0103, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterCoefficientsTest, testing::ValuesIn(rates),
                         [](const testing::TestParamInfo<double>& rate)
                         { return std::to_string(static_cast<int>(rate.param)) + "Hz"; });
} // namespace
