/*
 * Compares two networks through the raw bytes of their fields, so a last-bit difference or a zero
 * of the other sign is a mismatch. One check includes the running state; the other lets networks
 * that have processed different audio still agree.
 */
#pragma once

#include "LstmNetwork.h"

#include <cstring>

// Bitwise equality of every field of two networks (padding bytes excluded).
template <int N>
bool sameNetwork(const LstmNetwork<N>& a, const LstmNetwork<N>& b)
{
    // The reference parameters keep an array field from decaying to a pointer, so sizeof covers
    // the whole array.
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.inputVector, b.inputVector) && same(a.dense.bias, b.dense.bias) &&
           same(a.dense.weights, b.dense.weights) && same(a.layer.hiddenState, b.layer.hiddenState) &&
           same(a.layer.inputWeights, b.layer.inputWeights) &&
           same(a.layer.recurrentWeights, b.layer.recurrentWeights) && same(a.layer.biases, b.layer.biases) &&
           same(a.layer.gateValues, b.layer.gateValues) && same(a.layer.cellState, b.layer.cellState);
}

// The same weights (states, working values and input vector left out).
template <int N>
bool sameWeights(const LstmNetwork<N>& a, const LstmNetwork<N>& b)
{
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.dense.bias, b.dense.bias) && same(a.dense.weights, b.dense.weights) &&
           same(a.layer.inputWeights, b.layer.inputWeights) &&
           same(a.layer.recurrentWeights, b.layer.recurrentWeights) && same(a.layer.biases, b.layer.biases);
}
