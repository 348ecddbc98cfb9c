#pragma once

#include <array>

// Coefficients of the chain's fixed filters, made by JUCE's makers in double and rounded to the
// float filters' coefficients so that the poles stay inside the unit circle at every sample rate. A
// 35 Hz high-pass at 768 kHz has its poles about 2e-4 inside; made in float, rounding put one on or
// beyond the circle and the output grew to infinity. Each result is normalised (a0 = 1), in the
// order JUCE's coefficient sets take: {b0, b1, a0, a1} and {b0, b1, b2, a0, a1, a2}.
namespace filter_coefficients
{
std::array<float, 4> firstOrderHighPass(double sampleRate, double frequency);
std::array<float, 4> firstOrderLowPass(double sampleRate, double frequency);

// Second-order Butterworth (Q = 1/sqrt(2)).
std::array<float, 6> secondOrderHighPass(double sampleRate, double frequency);
} // namespace filter_coefficients
