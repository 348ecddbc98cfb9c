#pragma once

#include "LstmModelHolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// One model document parsed once: its input width and, for widths 1 to 3, that network's weights,
// ready to be copied into any number of holders. Parsing allocates and is not real-time safe;
// applying is (it copies fixed-size arrays and nothing else).
class ParsedModel
{
public:
    // Reads the first JSON value of the text as loadModelFile reads a file, and fails as it does:
    // the JSON library's exceptions or ModelFileError.
    static std::shared_ptr<const ParsedModel> parse(const char* text, std::size_t size);

    std::int32_t inputSize() const { return width; }

    // What loadModelFile of the same document does to a holder: inputSize and the weights of the
    // network of that width; the states, gate values, inputs and the other networks stay.
    void applyTo(LstmModelHolder& holder) const;

private:
    std::int32_t width = 1;
    std::unique_ptr<LstmNetwork<1>> network1;
    std::unique_ptr<LstmNetwork<2>> network2;
    std::unique_ptr<LstmNetwork<3>> network3;
};
