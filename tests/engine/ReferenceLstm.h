#pragma once

#include "LstmNetwork.h"

#include <cstdint>
#include <vector>

// An independent scalar model of the network step, written from the arithmetic's definition and
// working on the weights in the model file's own layout (PyTorch's gate blocks input, forget,
// candidate, output). It shares no code with the engine's step or activations.
namespace reference
{
std::uint32_t bits(float value);
float fromBits(std::uint32_t bits);
// Equal bit patterns, or both NaN (a NaN's payload depends on operand order, which no path fixes).
bool sameFloat(float a, float b);

float exponential(float v);
float sigmoid(float z);
float tanh(float z);

struct FileWeights
{
    int inputs = 1;
    std::vector<float> inputRows;     // 160 rows of `inputs`, row-major
    std::vector<float> recurrentRows; // 160 rows of 40, row-major
    std::vector<float> inputBias;     // 160
    std::vector<float> recurrentBias; // 160
    std::vector<float> denseWeights;  // 40
    float denseBias = 0.0f;
};

struct State
{
    float hidden[40] = {};
    float cell[40] = {};
};

// One step with inputs x[0..inputs-1]; returns the dense output y.
float step(const FileWeights& weights, State& state, const float* x);

// Fills an engine network through its setters and dense fields, as the loader does.
template <int N>
void fill(LstmNetwork<N>& network, const FileWeights& weights);

// The matrix of row-major values as rows.
std::vector<std::vector<float>> rows(const std::vector<float>& values, int rowCount, int columns);
} // namespace reference
