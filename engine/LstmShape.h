#pragma once

// Sizes and gate numbering shared by the layer, its kernels and the model-file loader.
namespace lstm_shape
{
constexpr int hiddenSize = 40;
constexpr int gateCount = 4;
constexpr int gateRows = gateCount * hiddenSize; // 160 rows in the model file's LSTM arrays
constexpr int inputLanes = 4;

// The layer's own gate order.
constexpr int forgetGate = 0;
constexpr int inputGate = 1;
constexpr int outputGate = 2;
constexpr int candidateGate = 3;

// Where each gate's 40 rows start in the model file (PyTorch's order: input, forget, candidate, output).
constexpr int fileRowOffset(int gate)
{
    return gate == forgetGate ? 40 : gate == inputGate ? 0 : gate == outputGate ? 120 : 80;
}
} // namespace lstm_shape
