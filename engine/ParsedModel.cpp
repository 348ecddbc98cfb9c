/*
 * Turns model text into an immutable set of weights once, then copies those weights into holders
 * as often as needed. Parsing runs the text through a stream, reads the width and builds the one
 * network that matches it. Any exception leaves before a model is returned, so callers never
 * receive a half-filled one.
 */
#include "ParsedModel.h"

#include "ModelFileReading.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <istream>
#include <streambuf>

namespace
{
// Lets the stream parse read text already in memory, without copying it.
class MemoryReadBuffer : public std::streambuf
{
public:
    MemoryReadBuffer(const char* text, std::size_t size)
    {
        char* begin = const_cast<char*>(text); // only ever read
        // The get area is the whole text, and the inherited underflow reports end of file after
        // it, so the text needs no terminating null.
        setg(begin, begin, begin + size);
    }
};

template <int N>
std::unique_ptr<LstmNetwork<N>> networkFrom(const nlohmann::json& document)
{
    auto network = std::make_unique<LstmNetwork<N>>();
    network->loadWeights(document);
    return network;
}

template <int N>
void copyWeights(const LstmNetwork<N>& from, LstmNetwork<N>& to)
{
    // Hidden state, cell state and gate values are deliberately left out, so a running network
    // keeps its memory across a weight change.
    std::memcpy(to.layer.inputWeights, from.layer.inputWeights, sizeof to.layer.inputWeights);
    std::memcpy(to.layer.recurrentWeights, from.layer.recurrentWeights, sizeof to.layer.recurrentWeights);
    std::memcpy(to.layer.biases, from.layer.biases, sizeof to.layer.biases);
    std::memcpy(to.dense.weights, from.dense.weights, sizeof to.dense.weights);
    to.dense.bias = from.dense.bias;
}
} // namespace

std::shared_ptr<const ParsedModel> ParsedModel::parse(const char* text, std::size_t size)
{
    MemoryReadBuffer buffer(text, size);
    std::istream stream(&buffer);
    nlohmann::json document;
    stream >> document; // the first JSON value only, as from a file

    auto model = std::make_shared<ParsedModel>();
    model->width = model_file::readInputSize(document);
    switch (model->width)
    {
    case 1:
        model->network1 = networkFrom<1>(document);
        break;
    case 2:
        model->network2 = networkFrom<2>(document);
        break;
    case 3:
        model->network3 = networkFrom<3>(document);
        break;
    default:
        break; // another width loads nothing and is not a failure
    }
    return model;
}

void ParsedModel::applyTo(LstmModelHolder& holder) const
{
    // Set even when no network was built: width 5, say, changes inputSize to 5 and copies no
    // weights.
    holder.inputSize = width;
    // parse fills at most one pointer, so the order of these tests does not matter.
    if (network1)
        copyWeights(*network1, holder.network1);
    else if (network2)
        copyWeights(*network2, holder.network2);
    else if (network3)
        copyWeights(*network3, holder.network3);
}
