/*
 * Copies model-file weights into the layer's fixed arrays and passes the time step to the active
 * kernels. The setters expect matrices already transposed, with the source as first index, and
 * reorder the gate blocks through fileRowOffset. They leave the hidden and cell state alone.
 */
#include "LstmLayer.h"

#include "LstmKernels.h"

#include <cstddef>

namespace
{
std::size_t index(int value)
{
    return static_cast<std::size_t>(value);
}
} // namespace

template <int N>
void LstmLayer<N>::setInputWeights(const std::vector<std::vector<float>>& transposed)
{
    // Forget-gate unit 5 reads column 45, as that block starts at 40 in the file; input-gate unit
    // 5 reads column 5.
    for (int gate = 0; gate < gates; ++gate)
        for (int k = 0; k < N; ++k)
            for (int u = 0; u < units; ++u)
                inputWeights[gate][k][u] = transposed[index(k)][index(lstm_shape::fileRowOffset(gate) + u)];
}

template <int N>
void LstmLayer<N>::setRecurrentWeights(const std::vector<std::vector<float>>& transposed)
{
    for (int gate = 0; gate < gates; ++gate)
        for (int j = 0; j < units; ++j)
            for (int u = 0; u < units; ++u)
                recurrentWeights[gate][j][u] =
                    transposed[index(j)][index(lstm_shape::fileRowOffset(gate) + u)];
}

template <int N>
void LstmLayer<N>::setBiases(const std::vector<float>& summed)
{
    for (int gate = 0; gate < gates; ++gate)
        for (int u = 0; u < units; ++u)
            biases[gate][u] = summed[index(lstm_shape::fileRowOffset(gate) + u)];
}

template <int N>
void LstmLayer<N>::forward(const float* inputVector)
{
    activeLstmKernels().forward<N>(*this, inputVector);
}

template <int N>
void LstmLayer<N>::updateCellState(const float* inputVector)
{
    activeLstmKernels().updateCellState<N>(*this, inputVector);
}

// The member definitions are visible only here, so these lines emit the code that the header's
// extern declarations rely on.
template struct LstmLayer<1>;
template struct LstmLayer<2>;
template struct LstmLayer<3>;
