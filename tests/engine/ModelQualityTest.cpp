// Each shipped model, run through the engine from rest over a held-out clip (silence, quiet and loud
// speech, drums, a level step-down), must stay close to the teacher it was trained to imitate. Its
// output over the silence, from the reset state, is what clicks at the start of every playback:
// each model is held to what its document reaches. The clip and the teachers' outputs come from
// tools/training/make_validation_clip.py.
#include "LstmModelHolder.h"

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
// The clip opens with this much digital silence.
constexpr size_t leadInSamples = 12000;

// After the model the chain applies at most the trim (0.2) times the default post gain (+9 dB).
constexpr double largestGainAfterModel = 0.2 * 2.8183829312644537;

struct ModelBounds
{
    const char* name;
    // Error-to-signal ratio over the whole clip.
    double maximumErrorToSignal;
    // Loudest output over the silent lead-in from the reset state, through the gain after the model,
    // in dBFS. The aim is -60; each bound is what that model's document reaches, so that a worse
    // document is caught.
    double loudestResetDbfs;
};

// The documents measure 0.0184, 0.0072, 0.0130, 0.0118, 0.0083, 0.0027 and -11.7, -11.1, -19.1,
// -14.7, -29.7, -16.4 dBFS (STA_REL1 ... STA_REL6).
const ModelBounds shippedModels[] = {
    {"STA_REL1", 0.022, -10.5}, {"STA_REL2", 0.009, -10.0},  {"STA_REL3", 0.016, -18.0},
    {"STA_REL4", 0.015, -13.5}, {"STA_REL5", 0.0095, -28.0}, {"STA_REL6", 0.0035, -15.0},
};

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

class ModelQuality : public ::testing::TestWithParam<ModelBounds>
{
};

TEST_P(ModelQuality, StaysCloseToItsTeacherOnTheHeldOutClip)
{
    const ModelBounds bounds = GetParam();
    const std::string name = bounds.name;
    const std::string data = std::string(KRS_TEST_DATA_DIR) + "/models/";
    const std::vector<float> input = readRawFloats(data + "validation_input.f32");
    const std::vector<float> teacher = readRawFloats(data + "validation_" + name + ".f32");
    ASSERT_GT(input.size(), 48000u);
    ASSERT_EQ(teacher.size(), input.size());
    ASSERT_TRUE(std::all_of(input.begin(), input.begin() + leadInSamples, [](float x) { return x == 0.0f; }));

    auto holder = std::make_unique<LstmModelHolder>();
    const std::string modelPath = std::string(KRS_RESOURCES_DIR) + "/" + name + ".json";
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

    float silentPeak = 0.0f;
    for (size_t i = 0; i < leadInSamples; ++i)
        silentPeak = std::max(silentPeak, std::abs(output[i]));
    const double resetDbfs =
        20.0 * std::log10(static_cast<double>(silentPeak) * largestGainAfterModel + 1e-30);

    std::printf("%s: error-to-signal ratio %.5f, reset peak through the chain %.1f dBFS\n", name.c_str(),
                errorToSignal, resetDbfs);
    EXPECT_LE(errorToSignal, bounds.maximumErrorToSignal);
    EXPECT_LE(resetDbfs, bounds.loudestResetDbfs);
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelQuality, ::testing::ValuesIn(shippedModels),
                         [](const ::testing::TestParamInfo<ModelBounds>& model)
                         { return std::string(model.param.name); });
} // namespace
