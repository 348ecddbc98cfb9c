// Arbitrary bytes as a model document, parsed as a model change parses a model file: the parse must
// never crash or read out of bounds, and either fail with an exception or give a model whose
// weights are all finite and which fills only the network of the width it read.

#include "LstmModelHolder.h"
#include "NetworkComparison.h"
#include "ParsedModel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace
{
template <int N>
bool allWeightsFinite(const LstmNetwork<N>& network)
{
    bool finite = std::isfinite(network.dense.bias);
    for (float weight : network.dense.weights)
        finite = finite && std::isfinite(weight);
    for (const auto& gate : network.layer.inputWeights)
        for (const auto& input : gate)
            for (float weight : input)
                finite = finite && std::isfinite(weight);
    for (const auto& gate : network.layer.recurrentWeights)
        for (const auto& hidden : gate)
            for (float weight : hidden)
                finite = finite && std::isfinite(weight);
    for (const auto& gate : network.layer.biases)
        for (float bias : gate)
            finite = finite && std::isfinite(bias);
    return finite;
}

[[noreturn]] void fail(const char* what)
{
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static auto holder = std::make_unique<LstmModelHolder>();
    const auto before = std::make_unique<LstmModelHolder>(*holder);
    std::shared_ptr<const ParsedModel> model;
    try
    {
        model = ParsedModel::parse(reinterpret_cast<const char*>(data), size);
    }
    catch (const std::exception&)
    {
        return 0; // a failed load: nothing to apply
    }
    if (model == nullptr)
        fail("a parse returned no model and no failure");

    model->applyTo(*holder);
    if (holder->inputSize != model->inputSize())
        fail("the holder does not take the document's width");
    const int width = holder->inputSize;
    const auto keptOrLoaded = [&](const auto& network, const auto& previous, int networkWidth)
    {
        if (width == networkWidth)
        {
            if (!allWeightsFinite(network))
                fail("a document loaded with a weight that is not finite");
        }
        else if (!sameWeights(network, previous))
        {
            fail("a network changed that the document does not fill");
        }
    };
    keptOrLoaded(holder->network1, before->network1, 1);
    keptOrLoaded(holder->network2, before->network2, 2);
    keptOrLoaded(holder->network3, before->network3, 3);
    return 0;
}
