/*
 * Runs audio blocks through the network of the loaded width, one step per sample, and adds the dry
 * sample to each result. The process methods do not look at inputSize, so the caller must pick the
 * one that fits the loaded model. LSTM state carries over from block to block until reset clears
 * it.
 */
#include "LstmModelHolder.h"

#include "LstmKernels.h"
#include "ModelFileReading.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <type_traits>

// Keeps owning members such as vectors out of the class, so a holder can be copied byte for byte.
static_assert(std::is_trivially_copyable_v<LstmModelHolder>, "the holder is a plain value");

namespace
{
// Zeroes only the memory passed from step to step; the weights stay, so no reload is needed.
template <int N>
void clearState(LstmNetwork<N>& network)
{
    for (int u = 0; u < lstm_shape::hiddenSize; ++u)
    {
        network.layer.hiddenState[u] = 0.0f;
        network.layer.cellState[u] = 0.0f;
    }
}
} // namespace

void LstmModelHolder::reset()
{
    if (inputSize == 1)
        clearState(network1);
    else
        clearState(network2);
}

void LstmModelHolder::process(const float* in, float* out, int numSamples)
{
    // Fetched once per block, which spares the loop an atomic load per sample.
    const LstmKernels& kernels = activeLstmKernels();
    for (int i = 0; i < numSamples; ++i)
    {
        // Copied before out[i] is written, because the dry sample is needed again below and both
        // buffers may be the same.
        const float x = in[i];
        for (float& lane : network1.inputVector)
            lane = x;
        const float y = kernels.step<1>(network1);
        out[i] = y + x;
    }
}

void LstmModelHolder::processWithParameter(const float* in, float parameter, float* out, int numSamples)
{
    // A NaN on either side counts as a change.
    if (!(parameter == previousParameter))
    {
        rampActive = true;
        if (numSamples > 0)
            parameterStep = (parameter - previousParameter) / static_cast<float>(numSamples);
    }
    else
    {
        rampActive = false;
    }

    const LstmKernels& kernels = activeLstmKernels();
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = in[i];
        // Counting from i + 1 makes the last sample reach the target, up to rounding: from 0 to 1
        // over 4 samples the step is 0.25 and the values are 0.25, 0.5, 0.75 and 1.
        const float value =
            rampActive ? (static_cast<float>(i + 1) * parameterStep) + previousParameter : parameter;
        inputs2[0] = x;
        inputs2[1] = value;
        network2.inputVector[0] = x;
        network2.inputVector[1] = value;
        network2.inputVector[2] = 0.0f;
        network2.inputVector[3] = 0.0f;
        const float y = kernels.step<2>(network2);
        out[i] = y + x;
    }
    // Updated after the loop, since the ramp uses the old value as its base.
    previousParameter = parameter;
}

void LstmModelHolder::processWithTwoParameters(const float* in, float parameter1, float parameter2,
                                               float* out, int numSamples)
{
    const LstmKernels& kernels = activeLstmKernels();
    for (int i = 0; i < numSamples; ++i)
    {
        // New parameter values apply in full from the first sample, without a ramp.
        const float x = in[i];
        inputs3[0] = x;
        inputs3[1] = parameter1;
        inputs3[2] = parameter2;
        network3.inputVector[0] = x;
        network3.inputVector[1] = parameter1;
        network3.inputVector[2] = parameter2;
        network3.inputVector[3] = 0.0f;
        const float y = kernels.step<3>(network3);
        out[i] = y + x;
    }
}

void LstmModelHolder::loadModelFile(const char* utf8Path)
{
    // This first reading stays open until the network has read the file for its weights.
    std::ifstream stream(std::filesystem::u8path(utf8Path)); // UTF-8 on every platform
    nlohmann::json document;
    stream >> document; // the first JSON value only
    // A missing key or a number too large for an int throws here, before any member has changed.
    const int size = model_file::readInputSize(document);
    inputSize = size;
    switch (size)
    {
    case 1:
        network1.loadWeights(utf8Path);
        break;
    case 2:
        network2.loadWeights(utf8Path);
        break;
    case 3:
        network3.loadWeights(utf8Path);
        break;
    default:
        break; // another width loads nothing and is not a failure
    }
}
