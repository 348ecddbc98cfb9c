#pragma once

#include "LstmNetwork.h"

// Gives every weight and bias of a network, the dense bias included, the next value from draw(), in
// the order input weights, recurrent weights, biases, dense weights, dense bias. The input weights
// are scaled by inputScale, so that a conditioning input can be made to matter.
template <int N, typename Draw>
void fillWeights(LstmNetwork<N>& network, Draw&& draw, float inputScale = 1.0f)
{
    for (auto& gate : network.layer.inputWeights)
        for (auto& row : gate)
            for (float& w : row)
                w = inputScale * draw();
    for (auto& gate : network.layer.recurrentWeights)
        for (auto& row : gate)
            for (float& w : row)
                w = draw();
    for (auto& gate : network.layer.biases)
        for (float& b : gate)
            b = draw();
    for (float& w : network.dense.weights)
        w = draw();
    network.dense.bias = draw();
}
