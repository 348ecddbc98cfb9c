#pragma once

#include "LstmNetwork.h"

#include <cstdint>

// One channel's model slot: a network of each input width, run one step per sample with the input
// sample added back to the network's output. A plain, trivially copyable value with no heap memory.
// The block operations and reset are real-time safe; loadModelFile is not.
class alignas(64) LstmModelHolder
{
public:
    std::int32_t inputSize = 1;     // width of the loaded model; may be any value a file holds
    float previousParameter = 0.0f; // conditioning value of the latest processWithParameter call
    float parameterStep = 0.0f;     // per-sample increment of the current ramp
    bool rampActive = false;
    LstmNetwork<1> network1;
    LstmNetwork<2> network2;
    LstmNetwork<3> network3;
    float inputs2[2] = {};
    float inputs3[3] = {};

    // Clears the state of the network in use: network1 when inputSize is 1, otherwise network2.
    void reset();

    // Width 1: out[i] = y(in[i]) + in[i]. out may equal in.
    void process(const float* in, float* out, int numSamples);

    // Width 2, conditioning value ramped linearly across the block when it changes. out may equal in.
    void processWithParameter(const float* in, float parameter, float* out, int numSamples);

    // Width 3, two conditioning values held for the block. out may equal in.
    void processWithTwoParameters(const float* in, float parameter1, float parameter2, float* out,
                                  int numSamples);

    // Sets inputSize from the file and, for 1, 2 or 3, replaces that network's weights. Throws the
    // JSON library's exceptions or ModelFileError; the other networks and all states stay as they were.
    void loadModelFile(const char* utf8Path);
};
