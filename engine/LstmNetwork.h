#pragma once

#include "DenseLayer.h"
#include "LstmLayer.h"

#include <nlohmann/json_fwd.hpp>

// One trained network of input width N: the LSTM layer and its dense output. A plain fixed-size
// value, all zero when built (such a network outputs 0 for every input).
template <int N>
struct alignas(64) LstmNetwork
{
    // Lane k holds input k below N; lanes from N on hold 0 (width 1 repeats the sample in all four).
    alignas(64) float inputVector[lstm_shape::inputLanes] = {};
    DenseLayer dense;
    LstmLayer<N> layer;

    // One step on inputVector: advances the layer's state and returns the dense output y.
    // Real-time safe: no allocation, no locks, no exceptions, no maths-library calls.
    float step();

    // Replaces the weights from a model file of input width N (see ModelFileReading.h); throws on a
    // file that cannot be read or has the wrong shape. Not real-time safe.
    void loadWeights(const char* utf8Path);

    // The same from a document already parsed.
    void loadWeights(const nlohmann::json& document);
};

extern template struct LstmNetwork<1>;
extern template struct LstmNetwork<2>;
extern template struct LstmNetwork<3>;
