// Models made by PyTorch (tools/torch-fixtures/make_fixture.py) run through the holder must give
// torch's outputs. This is what proves the gate mapping: a swapped gate or bias block passes every
// self-consistency test but misses these by orders of magnitude more than the tolerance.
#include "LstmModelHolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The fixture's outputs are torch's float64 results rounded to float32. The engine computes in
// float32 with its own exp/sigmoid/tanh (a few ulp each) and its own summation order, and the
// recurrence carries those errors along. Measured on these fixtures the largest difference is
// 2.4e-7, one float ulp at the outputs' peak of about 4; the tolerance allows eight such ulps. A
// gate-mapping or bias-block error misses by 5e-2 and more.
constexpr float tolerance = 2e-6f;

struct Fixture
{
    std::string modelPath;
    std::vector<float> input;
    std::vector<float> output;
    int block = 0;
    std::vector<float> conditioningBlocks;
};

Fixture readFixture(int width)
{
    const std::string folder = std::string(KRS_TEST_DATA_DIR) + "/engine/";
    const std::string stem = "torch-lstm-w" + std::to_string(width);
    std::ifstream stream(folder + stem + "-io.json");
    nlohmann::json io;
    stream >> io;
    Fixture fixture;
    fixture.modelPath = folder + stem + ".json";
    fixture.input = io.at("input").get<std::vector<float>>();
    fixture.output = io.at("output").get<std::vector<float>>();
    fixture.block = io.at("block").get<int>();
    fixture.conditioningBlocks = io.at("conditioning_blocks").get<std::vector<float>>();
    return fixture;
}

float maxError(const std::vector<float>& actual, const std::vector<float>& expected)
{
    float worst = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::fabs(actual[i] - expected[i]));
    return worst;
}

std::string scientific(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value));
    return text;
}

TEST(TorchReference, Width1ModelMatchesTorch)
{
    const Fixture fixture = readFixture(1);
    auto holder = std::make_unique<LstmModelHolder>();
    holder->loadModelFile(fixture.modelPath.c_str());
    ASSERT_EQ(holder->inputSize, 1);

    std::vector<float> audio = fixture.input;
    for (size_t start = 0; start < audio.size(); start += static_cast<size_t>(fixture.block))
    {
        const int count =
            static_cast<int>(std::min(audio.size() - start, static_cast<size_t>(fixture.block)));
        holder->process(audio.data() + start, audio.data() + start, count);
    }
    const float worst = maxError(audio, fixture.output);
    RecordProperty("max_error", scientific(worst));
    EXPECT_LE(worst, tolerance);
    EXPECT_GT(maxError(fixture.input, fixture.output), 100 * tolerance)
        << "the fixture's network does nothing";
}

TEST(TorchReference, Width2ModelWithRampedConditioningMatchesTorch)
{
    const Fixture fixture = readFixture(2);
    auto holder = std::make_unique<LstmModelHolder>();
    holder->loadModelFile(fixture.modelPath.c_str());
    ASSERT_EQ(holder->inputSize, 2);

    std::vector<float> audio = fixture.input;
    size_t blockIndex = 0;
    for (size_t start = 0; start < audio.size(); start += static_cast<size_t>(fixture.block), ++blockIndex)
    {
        const int count =
            static_cast<int>(std::min(audio.size() - start, static_cast<size_t>(fixture.block)));
        const float parameter = fixture.conditioningBlocks[blockIndex % fixture.conditioningBlocks.size()];
        holder->processWithParameter(audio.data() + start, parameter, audio.data() + start, count);
    }
    const float worst = maxError(audio, fixture.output);
    RecordProperty("max_error", scientific(worst));
    EXPECT_LE(worst, tolerance);
}
} // namespace
