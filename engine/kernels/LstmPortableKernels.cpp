// The scalar network step, written operation for operation as the arithmetic is defined. It builds
// on any target; the vector kernels must reproduce its bits.
#include "../LstmActivations.h"
#include "LstmKernelRegistry.h"

namespace
{
namespace act = lstm_activations;
using namespace lstm_shape;

template <int N>
float inputTerm(const LstmLayer<N>& layer, int gate, int u, const float* x)
{
    // A lone input returns its bare product: adding it to 0.0f would turn a -0.0 product into
    // +0.0, and the vector kernels make the same split.
    if constexpr (N == 1)
    {
        return layer.inputWeights[gate][0][u] * x[0];
    }
    else
    {
        float sum = 0.0f;
        for (int k = 0; k < N; ++k)
            sum = sum + layer.inputWeights[gate][k][u] * x[k];
        return sum;
    }
}

// Adds the sources in ascending j, as the vector kernels do for each unit, since regrouping float
// sums changes the rounding.
template <int N>
float recurrentSum(const LstmLayer<N>& layer, int gate, int u)
{
    float sum = 0.0f;
    for (int j = 0; j < hiddenSize; ++j)
        sum = sum + layer.recurrentWeights[gate][j][u] * layer.hiddenState[j];
    return sum;
}

// Needs the forget, input and output rows of gateValues already activated. hiddenState is
// overwritten only in the last loop, because every candidate sum reads its previous values.
template <int N>
void updateCellState(LstmLayer<N>& layer, const float* x)
{
    float candidate[hiddenSize];
    for (int u = 0; u < hiddenSize; ++u)
    {
        const float sum = recurrentSum(layer, candidateGate, u);
        // Stores the raw recurrent sum, before bias, input term and tanh.
        layer.gateValues[candidateGate][u] = sum;
        candidate[u] =
            act::tanh((sum + layer.biases[candidateGate][u]) + inputTerm(layer, candidateGate, u, x));
    }
    for (int u = 0; u < hiddenSize; ++u)
        layer.cellState[u] = (layer.gateValues[forgetGate][u] * layer.cellState[u]) +
                             (candidate[u] * layer.gateValues[inputGate][u]);
    for (int u = 0; u < hiddenSize; ++u)
        layer.hiddenState[u] = act::tanh(layer.cellState[u]) * layer.gateValues[outputGate][u];
}

template <int N>
void forward(LstmLayer<N>& layer, const float* x)
{
    for (const int gate : {forgetGate, inputGate, outputGate})
        for (int u = 0; u < hiddenSize; ++u)
            layer.gateValues[gate][u] = act::sigmoid((recurrentSum(layer, gate, u) + layer.biases[gate][u]) +
                                                     inputTerm(layer, gate, u, x));
    // Must come last: the gate sums above read the hidden state that this call replaces.
    updateCellState(layer, x);
}

// Four interleaved partial sums mirror the 4-lane vector version: with 40 units, lane 1 adds
// products 1, 5, 9 up to 37. The closing additions keep the same grouping, so the rounding agrees.
float dense(const DenseLayer& dense, const float* h)
{
    float lane[4];
    for (int l = 0; l < 4; ++l)
    {
        lane[l] = 0.0f;
        for (int k = 0; k < hiddenSize / 4; ++k)
            lane[l] = lane[l] + h[4 * k + l] * dense.weights[4 * k + l];
    }
    return ((lane[1] + lane[3]) + (lane[0] + lane[2])) + dense.bias;
}

template <int N>
float step(LstmNetwork<N>& network)
{
    forward(network.layer, network.inputVector);
    return dense(network.dense, network.layer.hiddenState);
}

// in[u] is read again after sigmoidOut[u] is written, so sigmoidOut must not overlap in.
void activateRow(const float* in, float* sigmoidOut, float* tanhOut)
{
    for (int u = 0; u < hiddenSize; ++u)
    {
        sigmoidOut[u] = act::sigmoid(in[u]);
        tanhOut[u] = act::tanh(in[u]);
    }
}
} // namespace

// Entries are positional, in the same order as the vector kernels' table().
extern const LstmKernels portableLstmKernels = {
    LstmKernelPath::portable, "portable",          &forward<1>, &forward<2>, &forward<3>, &updateCellState<1>,
    &updateCellState<2>,      &updateCellState<3>, &step<1>,    &step<2>,    &step<3>,    &activateRow};
