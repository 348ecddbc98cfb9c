#pragma once

#include "LstmNetwork.h"

// The network step exists in several compiled forms that all give the same bits: a portable scalar
// form, a 4-lane SSE2 form and, on x86-64, wider AVX2 and AVX-512 forms compiled in their own
// translation units. The widest form the CPU runs is chosen once, at start-up.
enum class LstmKernelPath
{
    portable,
    sse2,
    avx2,
    avx512
};

struct LstmKernels
{
    LstmKernelPath path;
    const char* name;

    void (*forward1)(LstmLayer<1>&, const float*);
    void (*forward2)(LstmLayer<2>&, const float*);
    void (*forward3)(LstmLayer<3>&, const float*);
    void (*updateCellState1)(LstmLayer<1>&, const float*);
    void (*updateCellState2)(LstmLayer<2>&, const float*);
    void (*updateCellState3)(LstmLayer<3>&, const float*);
    float (*step1)(LstmNetwork<1>&);
    float (*step2)(LstmNetwork<2>&);
    float (*step3)(LstmNetwork<3>&);

    // Sigmoid and tanh of one 40-value row, for tests of the activations alone.
    void (*activateRow)(const float* in, float* sigmoidOut, float* tanhOut);

    template <int N>
    void forward(LstmLayer<N>& layer, const float* inputVector) const
    {
        if constexpr (N == 1)
            forward1(layer, inputVector);
        else if constexpr (N == 2)
            forward2(layer, inputVector);
        else
            forward3(layer, inputVector);
    }

    template <int N>
    void updateCellState(LstmLayer<N>& layer, const float* inputVector) const
    {
        if constexpr (N == 1)
            updateCellState1(layer, inputVector);
        else if constexpr (N == 2)
            updateCellState2(layer, inputVector);
        else
            updateCellState3(layer, inputVector);
    }

    template <int N>
    float step(LstmNetwork<N>& network) const
    {
        if constexpr (N == 1)
            return step1(network);
        else if constexpr (N == 2)
            return step2(network);
        else
            return step3(network);
    }
};

// The kernels of one path, or nullptr when this build does not contain it.
const LstmKernels* compiledLstmKernels(LstmKernelPath path);

// Whether this CPU (and its operating system) runs the instructions of a path.
bool cpuRunsLstmKernels(LstmKernelPath path);

// The kernels every network step uses: the widest compiled path the CPU runs, chosen once.
const LstmKernels& activeLstmKernels();
