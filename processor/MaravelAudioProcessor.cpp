#include "MaravelAudioProcessor.h"

#include "AtomicFileReplacement.h"
#include "EmbeddedAssets.h"
#include "FilterCoefficients.h"
#include "MaravelAudioProcessorEditor.h"
#include "StateBlockReader.h"
#include "UserDocumentsFolder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace
{
struct ModelDocument
{
    const char* fileName;
    const char* data;
    int size;
};

// Model index -> file in the documents folder and the embedded document it holds.
const std::array<ModelDocument, MaravelAudioProcessor::numModels> modelDocuments{{
    {"krs01.json", EmbeddedAssets::STA_REL1_json, EmbeddedAssets::STA_REL1_jsonSize},
    {"krs02.json", EmbeddedAssets::STA_REL2_json, EmbeddedAssets::STA_REL2_jsonSize},
    {"krs03.json", EmbeddedAssets::STA_REL3_json, EmbeddedAssets::STA_REL3_jsonSize},
    {"krs04.json", EmbeddedAssets::STA_REL4_json, EmbeddedAssets::STA_REL4_jsonSize},
    {"krs05.json", EmbeddedAssets::STA_REL5_json, EmbeddedAssets::STA_REL5_jsonSize},
    {"krs06.json", EmbeddedAssets::STA_REL6_json, EmbeddedAssets::STA_REL6_jsonSize},
}};

// Post-gain offset in dB per drive type, compensating the loudness of each model.
constexpr std::array<float, MaravelAudioProcessor::numModels> driveTypePostGainOffsetDb{0.0f,  -2.5f, 0.0f,
                                                                                        -2.0f, -3.0f, -4.0f};

constexpr float plainModelDriveScale = 2.5f;
constexpr float conditionedModelDrive = 1.5f;
constexpr float outputTrim = 0.2f;
constexpr float postGainHeadroomDb = 9.0f;
constexpr double gainRampSeconds = 0.05;

// Every instance in the process reads the same six files, so they go only with the last instance.
struct ModelFileUsers
{
    std::mutex mutex;
    int count = 0;
};

ModelFileUsers& modelFileUsers()
{
    static ModelFileUsers users;
    return users;
}

// 20 kHz at 44.1 kHz and above. Below that the cutoff keeps the ratio 20 kHz has to 44.1 kHz
// (0.4535 of the sample rate, 0.907 of Nyquist), so a first-order low-pass stays usable at any rate.
double outputLowPassCutoff(double sampleRate)
{
    return std::min(20000.0, 20000.0 * sampleRate / 44100.0);
}

// No documents folder gives no preset folder either, rather than one in the root of the drive.
juce::File presetFolderIn(const juce::File& documents)
{
    return documents == juce::File() ? juce::File() : documents.getChildFile("Corvalen/Presets/KRS6X/");
}

// The value-tree state takes a parameter's value from the first direct child whose "id" names it, as
// a float. A value that is not a finite float (NaN, infinity, or beyond the float range, as a number
// or as text) would reach the audio path as NaN or overflow the conversion. Such a value becomes the
// parameter's default, so that one bad value does not cost the user every other setting.
void setUnusableParameterValuesToDefault(juce::ValueTree& tree,
                                         juce::AudioProcessorValueTreeState& valueTreeState)
{
    for (auto child : tree)
    {
        auto* parameter = valueTreeState.getParameter(child.getProperty("id").toString());
        if (parameter == nullptr || !child.hasProperty("value"))
            continue;
        const auto value = static_cast<double>(child.getProperty("value"));
        if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<float>::max()))
            child.setProperty("value",
                              static_cast<double>(parameter->convertFrom0to1(parameter->getDefaultValue())),
                              nullptr);
    }
}

// x * 0 is 0 for every finite x and NaN for a NaN or an infinity. Eight separate sums let the
// compiler keep the loop in vector registers without reordering float additions.
bool holdsOnlyFiniteSamples(const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    constexpr int lanes = 8;
    std::array<float, lanes> sums{};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = buffer.getReadPointer(channel);
        int i = 0;
        for (; i + lanes <= numSamples; i += lanes)
            for (int lane = 0; lane < lanes; ++lane)
                sums[static_cast<size_t>(lane)] += samples[i + lane] * 0.0f;
        for (; i < numSamples; ++i)
            sums[0] += samples[i] * 0.0f;
    }
    float total = 0.0f;
    for (const float sum : sums)
        total += sum;
    return total == 0.0f;
}

void silenceNonFiniteSamples(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite(samples[i]))
                samples[i] = 0.0f;
    }
}

} // namespace

MaravelAudioProcessor::MaravelAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    for (auto& filter : inputHighPass)
        filter.coefficients = Coefficients::makeFirstOrderHighPass(44100.0, 20.0f);
    for (auto& filter : outputLowPass)
        filter.coefficients = Coefficients::makeFirstOrderLowPass(44100.0, 15000.0f);

    writeModelFiles();
    std::array<std::string, numModels> modelPaths;
    std::array<ModelFileCache::Document, numModels> embeddedModels{};
    for (size_t index = 0; index < modelDocuments.size(); ++index)
    {
        modelPaths[index] = modelFiles[index].getFullPathName().toStdString();
        embeddedModels[index] = {modelDocuments[index].data, static_cast<size_t>(modelDocuments[index].size)};
    }
    modelFileCache = std::make_unique<ModelFileCache>(modelPaths, embeddedModels);

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState>(
        *this, nullptr, juce::Identifier("KRS6X"), createParameterLayout());
    mixValue = valueTreeState->getRawParameterValue("mix");
    preDriveValue = valueTreeState->getRawParameterValue("predrive");
    postGainValue = valueTreeState->getRawParameterValue("postgain");
    driveTypeValue = valueTreeState->getRawParameterValue("drivetype");
    finiteParameters.watch(*this);

    // Last: makes the preset folder and the Default preset when they are missing, from the state above.
    presetManager = std::make_unique<ProcessorPresetManager>(*this, *valueTreeState,
                                                             presetFolderIn(userDocumentsFolder()), ".rcp");
}

MaravelAudioProcessor::~MaravelAudioProcessor()
{
    deleteModelFiles();
}

juce::AudioProcessorValueTreeState::ParameterLayout MaravelAudioProcessor::createParameterLayout()
{
    using juce::AudioParameterBool;
    using juce::AudioParameterBoolAttributes;
    using juce::AudioParameterFloat;
    using juce::AudioParameterFloatAttributes;
    using juce::NormalisableRange;
    using juce::ParameterID;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<AudioParameterFloat>(
        ParameterID{"predrive", 0}, "PreAmp", NormalisableRange<float>(0.01f, 2.0f, 0.0001f, 1.0f), 0.32f,
        AudioParameterFloatAttributes().withLabel("PreDrive")));
    layout.add(std::make_unique<AudioParameterFloat>(
        ParameterID{"postgain", 0}, "Post Gain", NormalisableRange<float>(-24.0f, 24.0f, 0.1f, 1.0f), 0.0f,
        AudioParameterFloatAttributes().withLabel("PostGain")));
    layout.add(std::make_unique<AudioParameterFloat>(
        ParameterID{"mix", 0}, "Mix", NormalisableRange<float>(0.0f, 100.0f, 0.1f, 1.0f), 100.0f,
        AudioParameterFloatAttributes().withLabel("Mix")));
    layout.add(std::make_unique<AudioParameterFloat>(ParameterID{"drivetype", 0}, "Drive Switch",
                                                     NormalisableRange<float>(0.0f, 5.0f, 1.0f, 1.0f), 0.0f,
                                                     AudioParameterFloatAttributes().withLabel("DriveType")));
    layout.add(std::make_unique<AudioParameterBool>(ParameterID{"poweR power", 0}, "Main Power", true,
                                                    AudioParameterBoolAttributes().withLabel("poweR Power")));
    return layout;
}

juce::AudioProcessorValueTreeState& MaravelAudioProcessor::getValueTreeState()
{
    return *valueTreeState;
}

ProcessorPresetManager& MaravelAudioProcessor::getPresetManager()
{
    return *presetManager;
}

juce::CriticalSection& MaravelAudioProcessor::getStateLock() noexcept
{
    return stateLock;
}

const juce::String MaravelAudioProcessor::getName() const
{
    return "KRS6X";
}

double MaravelAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool MaravelAudioProcessor::acceptsMidi() const
{
    return true;
}

bool MaravelAudioProcessor::producesMidi() const
{
    return false;
}

bool MaravelAudioProcessor::isMidiEffect() const
{
    return false;
}

// No editor yet: hosts show their generic parameter view until it arrives.
juce::AudioProcessorEditor* MaravelAudioProcessor::createEditor()
{
    return new pellisor::MaravelAudioProcessorEditor(*this);
}

bool MaravelAudioProcessor::hasEditor() const
{
    return true;
}

int MaravelAudioProcessor::getNumPrograms()
{
    return 1;
}

int MaravelAudioProcessor::getCurrentProgram()
{
    return 0;
}

void MaravelAudioProcessor::setCurrentProgram(int) {}

// The VST3 client publishes the one program in a program list; an unnamed entry is a conformance
// fault that hosts show as a blank line.
const juce::String MaravelAudioProcessor::getProgramName(int index)
{
    return index == 0 ? juce::String("Default") : juce::String();
}

void MaravelAudioProcessor::changeProgramName(int, const juce::String&) {}

bool MaravelAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
// State: the value-tree state's tree in JUCE's binary stream format, nothing around it.

void MaravelAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // copyState() takes the value-tree state's lock and first stores parameter values that a host
    // has set but that have not reached the tree yet. The tree's listeners hear that on this thread:
    // the preset selector hands it over to the message thread.
    juce::ValueTree state;
    {
        const juce::ScopedLock lock(stateLock);
        state = valueTreeState->copyState();
    }
    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
}

void MaravelAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    auto tree = state_block::readWholeTree(data, static_cast<size_t>(sizeInBytes));
    if (!tree.isValid())
        return;

    setUnusableParameterValuesToDefault(tree, *valueTreeState);
    const juce::ScopedLock lock(stateLock);
    valueTreeState->replaceState(tree);
}

//==============================================================================
// Model files

bool MaravelAudioProcessor::writeModelFile(int modelIndex, const juce::File& file)
{
    const auto& document = modelDocuments[static_cast<size_t>(modelIndex)];
    if (file == juce::File())
        return false; // no documents folder: the embedded document plays

    // A fresh account may have no documents folder yet; the preset folder inside it is made anyway.
    if (!file.getParentDirectory().isDirectory())
        file.getParentDirectory().createDirectory();

    // An instance in this or another process that reads the file meanwhile sees either the old or
    // the new copy, never a partial one.
    return atomic_file::replace(file.getFullPathName().toStdString(), document.data,
                                static_cast<size_t>(document.size));
}

void MaravelAudioProcessor::writeModelFiles()
{
    suspendProcessing(true);
    {
        auto& users = modelFileUsers();
        const std::lock_guard<std::mutex> lock(users.mutex);
        ++users.count;

        const auto folder = userDocumentsFolder();
        modelFiles.clear();
        for (int index = 0; index < numModels; ++index)
        {
            const auto file = folder == juce::File()
                                  ? juce::File()
                                  : folder.getChildFile(modelDocuments[static_cast<size_t>(index)].fileName);
            writeModelFile(index, file);
            modelFiles.push_back(file);
        }
    }
    suspendProcessing(false);
}

void MaravelAudioProcessor::deleteModelFiles()
{
    auto& users = modelFileUsers();
    const std::lock_guard<std::mutex> lock(users.mutex);
    if (--users.count > 0)
        return;

    for (const auto& file : modelFiles)
    {
        if (file == juce::File())
            continue;
        if (file.deleteFile())
            juce::Logger::outputDebugString("Deleted file: " + file.getFullPathName());
        else
            juce::Logger::outputDebugString("Failed to delete file: " + file.getFullPathName());
    }
}

void MaravelAudioProcessor::loadModelIfNoneLoaded(int modelIndex)
{
    {
        // The audio thread loads under this lock; a block running now sees the same answer.
        const juce::ScopedLock lock(getCallbackLock());
        if (modelLoaded)
            return;
    }
    loadModel(modelIndex);
}

void MaravelAudioProcessor::loadModel(int modelIndex)
{
    suspendProcessing(true);
    try
    {
        if (modelIndex >= 0 && modelIndex < static_cast<int>(modelFiles.size()))
        {
            const auto& file = modelFiles[static_cast<size_t>(modelIndex)];
            // Another process may have deleted the shared file when its last instance ended.
            const bool writtenNow = !file.existsAsFile();
            if (writtenNow)
                writeModelFile(modelIndex, file);

            // One read of the file; a parse only when it holds bytes not parsed before.
            const ParsedModel* model = modelFileCache->read(modelIndex);

            // A file just written reads back as the embedded document. When it could not be written
            // (a read-only or sandboxed documents folder, a full disk) or was gone again before the
            // read (deleted by another process's last instance), the embedded document plays: the
            // user hears the model chosen, not the model before it or none. A file that was there
            // already is what plays, or fails to load, as it is.
            if (writtenNow && model != modelFileCache->embeddedModel(modelIndex))
                model = modelFileCache->embeddedModel(modelIndex);

            if (model != nullptr)
            {
                for (auto& holder : modelHolders)
                {
                    holder.reset();
                    model->applyTo(holder);
                }
                conditionedModel = modelHolders[0].inputSize != 1;
                modelLoaded = true;
                currentModelIndex = modelIndex;
                fadeBlocksRemaining = 3;
            }
        }
    }
    catch (const std::exception&)
    {
        // As a failed read: the previous model keeps playing, nothing is recorded.
    }
    // After a failure the next block tries again, at the cost of a read while the file stays as it is.
    suspendProcessing(false);
}

//==============================================================================
// Signal chain

void MaravelAudioProcessor::updateInputHighPassForSampleRate(double sampleRate)
{
    // Assigned in place: the coefficient objects keep their storage, so this never allocates.
    const auto coefficients = filter_coefficients::firstOrderHighPass(sampleRate, 20.0);
    for (auto& filter : inputHighPass)
        *filter.coefficients = coefficients;
    inputHighPassSampleRate = sampleRate;
}

void MaravelAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const auto maximumBlockSize = std::max(samplesPerBlock, 1);

    *postModelHighPass.state = filter_coefficients::secondOrderHighPass(sampleRate, 35.0);
    postModelHighPass.prepare({sampleRate, static_cast<juce::uint32>(maximumBlockSize), 2});

    for (auto& holder : modelHolders)
        holder.reset();

    gainReductionTask.prepare(sampleRate, maximumBlockSize, 2);
    meterBuffer.setSize(2, maximumBlockSize);
    gainReductionTask.reset();
    meterBuffer.clear();

    for (auto& filter : inputHighPass)
        filter.reset();
    for (auto& filter : outputLowPass)
        filter.reset();

    updateInputHighPassForSampleRate(sampleRate);
    const auto lowPass = filter_coefficients::firstOrderLowPass(sampleRate, outputLowPassCutoff(sampleRate));
    for (auto& filter : outputLowPass)
        *filter.coefficients = lowPass;

    for (auto* gain : {&postGain, &dryGain, &wetGain})
    {
        gain->prepare({sampleRate, static_cast<juce::uint32>(maximumBlockSize), 2});
        gain->setRampDurationSeconds(gainRampSeconds);
    }

    dryBuffer.setSize(2, maximumBlockSize);
    preparedToPlay = true;
}

void MaravelAudioProcessor::clearChainState()
{
    // What prepareToPlay clears of the audio path: filter and model states, gain ramps.
    for (auto& filter : inputHighPass)
        filter.reset();
    for (auto& holder : modelHolders)
        holder.reset();
    postModelHighPass.reset();
    for (auto& filter : outputLowPass)
        filter.reset();
    for (auto* gain : {&postGain, &dryGain, &wetGain})
        gain->reset();
}

void MaravelAudioProcessor::releaseResources()
{
    for (auto& filter : inputHighPass)
        filter.reset();
}

void MaravelAudioProcessor::applyGainOrRamp(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                            float startGain, float endGain)
{
    if (numSamples <= 0)
        return;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (startGain == endGain)
            buffer.applyGain(channel, 0, numSamples, endGain);
        else
            buffer.applyGainRamp(channel, 0, numSamples, startGain, endGain);
    }
}

void MaravelAudioProcessor::mixToMeterChannel(int meterChannel, const juce::AudioBuffer<float>& buffer,
                                              int numChannels, int numSamples)
{
    meterBuffer.copyFrom(meterChannel, 0, buffer, 0, 0, numSamples);
    for (int channel = 1; channel < numChannels; ++channel)
        meterBuffer.addFrom(meterChannel, 0, buffer, channel, 0, numSamples);
    meterBuffer.applyGain(meterChannel, 0, numSamples, 1.0f / static_cast<float>(numChannels));
}

MaravelAudioProcessor::BlockParameters MaravelAudioProcessor::readBlockParameters() const
{
    BlockParameters parameters;
    parameters.mix = mixValue->load(std::memory_order_relaxed);
    parameters.preDrive = preDriveValue->load(std::memory_order_relaxed);
    parameters.postGainDb = postGainValue->load(std::memory_order_relaxed);
    parameters.driveType = juce::jlimit(0, numModels - 1, juce::roundToInt(driveTypeValue->load()));
    parameters.modelIndex = numModels - 1 - parameters.driveType;
    return parameters;
}

void MaravelAudioProcessor::ensureModel(int modelIndex)
{
    // A failed load records nothing, so "not loaded" also asks for another try.
    if (!initialModelLoaded || !modelLoaded || modelIndex != currentModelIndex)
    {
        loadModel(modelIndex);
        initialModelLoaded = true;
    }
}

void MaravelAudioProcessor::keepDryCopy(const juce::AudioBuffer<float>& buffer, int numChannels,
                                        int numSamples)
{
    dryBuffer.setSize(numChannels, numSamples, false, false, true);
    for (int channel = 0; channel < numChannels; ++channel)
        dryBuffer.copyFrom(channel, 0, buffer, channel, 0, numSamples);
}

void MaravelAudioProcessor::setMixGainTargets(const BlockParameters& parameters)
{
    postGain.setGainDecibels(parameters.postGainDb + postGainHeadroomDb +
                             driveTypePostGainOffsetDb[static_cast<size_t>(parameters.driveType)]);
    dryGain.setGainLinear(1.0f - parameters.mix / 100.0f);
    wetGain.setGainLinear(parameters.mix / 100.0f);
}

void MaravelAudioProcessor::applyInputHighPass(juce::AudioBuffer<float>& buffer, int numChannels,
                                               int numSamples)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& filter = inputHighPass[static_cast<size_t>(channel)];
        auto* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = filter.processSample(samples[i]);
    }
}

void MaravelAudioProcessor::applyDriveAndModel(juce::AudioBuffer<float>& buffer, int numChannels,
                                               int numSamples, float preDrive)
{
    meterBuffer.setSize(2, numSamples, false, false, true);
    if (!modelLoaded)
    {
        // No model, no model input to measure: the meter reads no gain reduction.
        meterBuffer.clear(0, 0, numSamples);
        return;
    }

    if (conditionedModel)
    {
        applyGainOrRamp(buffer, numChannels, numSamples, conditionedModelDrive, conditionedModelDrive);
        mixToMeterChannel(0, buffer, numChannels, numSamples);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer(channel);
            modelHolders[static_cast<size_t>(channel)].processWithParameter(samples, preDrive, samples,
                                                                            numSamples);
        }
    }
    else
    {
        applyGainOrRamp(buffer, numChannels, numSamples, plainModelDriveScale * lastPreDrive,
                        plainModelDriveScale * preDrive);
        lastPreDrive = preDrive;
        mixToMeterChannel(0, buffer, numChannels, numSamples);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer(channel);
            modelHolders[static_cast<size_t>(channel)].process(samples, samples, numSamples);
        }
    }
}

void MaravelAudioProcessor::applyPostModelStage(juce::AudioBuffer<float>& buffer, int numChannels,
                                                int numSamples)
{
    // JUCE's audio blocks refuse 0 samples; such a block still counts for the trim, fade and model.
    if (numSamples > 0)
    {
        auto processed =
            juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, static_cast<size_t>(numChannels));
        postModelHighPass.process(juce::dsp::ProcessContextReplacing<float>(processed));
    }

    applyGainOrRamp(buffer, numChannels, numSamples, lastOutputTrim, outputTrim);
    lastOutputTrim = outputTrim;

    // Fade-in after a model change: one silent block, then ramps to 0.1 and 0.2.
    const int fade = fadeBlocksRemaining;
    if (fade >= 3)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.clear(channel, 0, numSamples);
    }
    else if (fade > 0)
    {
        const float start = fade == 2 ? 0.0f : 0.1f;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer(channel);
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= start + static_cast<float>(i) * 0.1f / static_cast<float>(numSamples);
        }
    }
    if (fade > 0)
        --fadeBlocksRemaining;

    mixToMeterChannel(1, buffer, numChannels, numSamples);
}

void MaravelAudioProcessor::applyOutputLowPass(juce::AudioBuffer<float>& buffer, int numChannels,
                                               int numSamples)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& filter = outputLowPass[static_cast<size_t>(channel)];
        auto* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = filter.processSample(samples[i]);
    }
}

void MaravelAudioProcessor::mixDryAndWet(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    auto processed =
        juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, static_cast<size_t>(numChannels));
    auto dry = juce::dsp::AudioBlock<float>(dryBuffer);
    dryGain.process(juce::dsp::ProcessContextReplacing<float>(dry));
    wetGain.process(juce::dsp::ProcessContextReplacing<float>(processed));
    postGain.process(juce::dsp::ProcessContextReplacing<float>(processed));
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.addFrom(channel, 0, dryBuffer, channel, 0, numSamples);
}

void MaravelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, numSamples);

    // The accepted layouts give one or two channels; the chain has filters and holders for two.
    const int numChannels = std::min(buffer.getNumChannels(), 2);
    if (numChannels <= 0)
        return;
    if (!preparedToPlay)
    {
        // A host that plays before preparing gets silence, not the chain on unbuilt filters.
        buffer.clear();
        return;
    }

    // Hosts do pass on NaNs from upstream. Such samples are heard as silence, and the chain starts
    // afresh after this block, since the filters and the models would keep a NaN for good.
    const bool inputFinite = holdsOnlyFiniteSamples(buffer, numChannels, numSamples);
    if (!inputFinite)
        silenceNonFiniteSamples(buffer, numChannels, numSamples);

    if (getSampleRate() > 0.0 && getSampleRate() != inputHighPassSampleRate)
        updateInputHighPassForSampleRate(getSampleRate());

    const auto parameters = readBlockParameters();
    ensureModel(parameters.modelIndex);
    keepDryCopy(buffer, numChannels, numSamples);
    setMixGainTargets(parameters);

    applyInputHighPass(buffer, numChannels, numSamples);
    applyDriveAndModel(buffer, numChannels, numSamples, parameters.preDrive);
    applyPostModelStage(buffer, numChannels, numSamples);
    applyOutputLowPass(buffer, numChannels, numSamples);
    if (numSamples == 0)
        return;
    mixDryAndWet(buffer, numChannels, numSamples);

    // A finite input can still overflow inside the chain (a sample near the float limit, a model
    // whose weights are extreme): this block is then silent, and the next starts from a clean state.
    const bool outputFinite = holdsOnlyFiniteSamples(buffer, numChannels, numSamples);
    if (!outputFinite)
    {
        buffer.clear();
        // The meter's followers would keep an overflow for good, as the filters do.
        meterBuffer.clear();
    }
    gainReductionTask.pushSamples(meterBuffer);
    if (!inputFinite || !outputFinite)
        clearChainState();
}

// The format clients' factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MaravelAudioProcessor();
}
