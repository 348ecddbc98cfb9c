#include "LstmNetwork.h"

#include "LstmKernels.h"
#include "ModelFileError.h"
#include "ModelFileReading.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>

template <int N>
float LstmNetwork<N>::step()
{
    return activeLstmKernels().step<N>(*this);
}

template <int N>
void LstmNetwork<N>::loadWeights(const char* utf8Path)
{
    std::ifstream stream(std::filesystem::u8path(utf8Path)); // UTF-8 on every platform
    nlohmann::json document;
    stream >> document; // reads the first JSON value only; text after it is ignored
    loadWeights(document);
}

template <int N>
void LstmNetwork<N>::loadWeights(const nlohmann::json& document)
{
    using lstm_shape::gateRows;
    using lstm_shape::hiddenSize;

    // Every array is read and checked before any weight changes, so a file that fails leaves the
    // previous weights whole.
    const auto inputRows = model_file::readMatrix(document, "/state_dict/rec.weight_ih_l0", gateRows, N);
    const auto recurrentRows =
        model_file::readMatrix(document, "/state_dict/rec.weight_hh_l0", gateRows, hiddenSize);
    const auto inputBias = model_file::readVector(document, "/state_dict/rec.bias_ih_l0", gateRows);
    const auto recurrentBias = model_file::readVector(document, "/state_dict/rec.bias_hh_l0", gateRows);
    const auto denseWeights = model_file::readMatrix(document, "/state_dict/lin.weight", 1, hiddenSize);
    const auto denseBias = model_file::readVector(document, "/state_dict/lin.bias", 1);

    const auto inputWeights = transposeMatrix(inputRows);
    const auto recurrentWeights = transposeMatrix(recurrentRows);
    std::vector<float> summedBias(gateRows);
    for (std::size_t k = 0; k < summedBias.size(); ++k)
    {
        summedBias[k] = inputBias[k] + recurrentBias[k];
        // Two large biases of one sign can overflow where each alone fits.
        if (!std::isfinite(summedBias[k]))
            throw ModelFileError("model file: the two biases of a gate row add up beyond the float range");
    }

    layer.setInputWeights(inputWeights);
    layer.setRecurrentWeights(recurrentWeights);
    layer.setBiases(summedBias);
    for (int u = 0; u < hiddenSize; ++u)
        dense.weights[u] = denseWeights[0][static_cast<std::size_t>(u)];
    dense.bias = denseBias[0];
}

template struct LstmNetwork<1>;
template struct LstmNetwork<2>;
template struct LstmNetwork<3>;
