#pragma once

#include "LstmShape.h"

// The network's single output unit: y = sum of weights[u] * h[u] plus bias, summed in four lanes.
struct alignas(64) DenseLayer
{
    float bias = 0.0f;
    alignas(64) float weights[lstm_shape::hiddenSize] = {};
};
