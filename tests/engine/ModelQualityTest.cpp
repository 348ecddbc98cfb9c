// Each shipped model, run through the engine from rest over a held-out clip (quiet and loud speech,
// drums, a level step-down), must stay close to the teacher it was trained to imitate. The clip and
// the teachers' outputs come from tools/training/make_validation_clip.py.
#include "LstmModelHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Error-to-signal ratio allowed for a shipped model on the held-out clip.
constexpr double maximumErrorToSignal = 0.03;

std::vector<float> readRawFloats(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream)
        return {};
    const auto bytes = static_cast<size_t>(stream.tellg());
    std::vector<float> samples(bytes / sizeof(float));
    stream.seekg(0);
    stream.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

class ModelQuality : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ModelQuality, StaysCloseToItsTeacherOnTheHeldOutClip)
{
    const std::string name = GetParam();
    const std::string data = std::string(KRS_TEST_DATA_DIR) + "/models/";
    const std::vector<float> input = readRawFloats(data + "validation_input.f32");
    const std::vector<float> teacher = readRawFloats(data + "validation_" + name + ".f32");
    ASSERT_GT(input.size(), 48000u);
    ASSERT_EQ(teacher.size(), input.size());

    auto holder = std::make_unique<LstmModelHolder>();
    const std::string modelPath = std::string(KRS_MODEL_DIR) + "/" + name + ".json";
    ASSERT_NO_THROW(holder->loadModelFile(modelPath.c_str()));
    ASSERT_EQ(holder->inputSize, 1);
    holder->reset();

    // Blocks of the size hosts commonly use, processed in place as the processor does.
    std::vector<float> output = input;
    constexpr int block = 512;
    for (size_t start = 0; start < output.size(); start += block)
    {
        const int count = static_cast<int>(std::min<size_t>(block, output.size() - start));
        holder->process(output.data() + start, output.data() + start, count);
    }

    double error = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < teacher.size(); ++i)
    {
        const double difference = static_cast<double>(output[i]) - static_cast<double>(teacher[i]);
        error += difference * difference;
        energy += static_cast<double>(teacher[i]) * static_cast<double>(teacher[i]);
    }
    ASSERT_GT(energy, 0.0);
    const double errorToSignal = error / energy;
    std::printf("%s: error-to-signal ratio %.5f\n", name.c_str(), errorToSignal);
    EXPECT_LE(errorToSignal, maximumErrorToSignal);
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelQuality,
                         ::testing::Values("STA_REL1", "STA_REL2", "STA_REL3", "STA_REL4", "STA_REL5",
                                           "STA_REL6"),
                         [](const ::testing::TestParamInfo<const char*>& model)
                         { return std::string(model.param); });
} // namespace
