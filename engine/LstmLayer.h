#pragma once

#include "LstmShape.h"

#include <vector>

// One LSTM layer of 40 units over an input of N values. Gates are stored forget, input, output,
// candidate; the weight arrays are gate-major, then source, then unit, so the 40 unit weights of one
// source are one row of ten 4-float groups. Every array starts on a cache line, so each 160-byte row
// starts on 32 bytes and no 8-lane load straddles two lines. A new layer is all zero.
template <int N>
struct alignas(64) LstmLayer
{
    static_assert(N >= 1 && N <= 3, "the engine runs input widths 1 to 3");

    static constexpr int inputWidth = N;
    static constexpr int units = lstm_shape::hiddenSize;
    static constexpr int gates = lstm_shape::gateCount;

    alignas(64) float hiddenState[units] = {};
    alignas(64) float inputWeights[gates][N][units] = {};
    alignas(64) float recurrentWeights[gates][units][units] = {};
    alignas(64) float biases[gates][units] = {};
    alignas(64) float gateValues[gates][units] = {};
    alignas(64) float cellState[units] = {};

    // Each setter takes rows in the model file's gate-block order (input, forget, candidate, output)
    // and reads exactly N rows of 160, 40 rows of 160 or 160 values; the caller checks the sizes.
    void setInputWeights(const std::vector<std::vector<float>>& transposed);
    void setRecurrentWeights(const std::vector<std::vector<float>>& transposed);
    void setBiases(const std::vector<float>& summed);

    // One time step with the network's four-lane input vector: the forget, input and output gates,
    // then updateCellState.
    void forward(const float* inputVector);
    // The second half of a step: the candidate gate from the gate values already in gateValues, then
    // the cell state and the hidden state.
    void updateCellState(const float* inputVector);
};

extern template struct LstmLayer<1>;
extern template struct LstmLayer<2>;
extern template struct LstmLayer<3>;
