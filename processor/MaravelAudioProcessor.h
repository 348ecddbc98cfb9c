#pragma once

#include "FiniteParameterGuard.h"
#include "GainReductionMeter.h"
#include "LstmModelHolder.h"
#include "ModelFileCache.h"
#include "ProcessorPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// One instance of the plug-in: buses, parameters, the signal chain around the two channel models, the
// six shared model files and the plug-in state.
class MaravelAudioProcessor : public juce::AudioProcessor
{
public:
    MaravelAudioProcessor();
    ~MaravelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();

    // Held around every copy of the state tree, every replacement of it and every write of it made
    // outside the value-tree state, so that a host saving on its own thread never reads the tree while
    // the message thread changes it. Never held across a dialog.
    juce::CriticalSection& getStateLock() noexcept;

    // Loads model file modelIndex (0 to 5) into both channels. Lets no failure escape; a failed load
    // leaves the model that played before in place and records nothing, so the next block tries again.
    void loadModel(int modelIndex);

    // The editor's load when it opens: only while no model is loaded yet, so opening the window never
    // resets or fades a model that is already playing.
    void loadModelIfNoneLoaded(int modelIndex);

    static constexpr int numModels = 6;

private:
    using ChannelFilter = juce::dsp::IIR::Filter<float>;
    using HolderPair = std::array<LstmModelHolder, 2>;

    void writeModelFiles();
    void deleteModelFiles();
    static bool writeModelFile(int modelIndex, const juce::File& file);

    void updateInputHighPassForSampleRate(double sampleRate);

    // The block's stages, in the order processBlock runs them.
    struct BlockParameters
    {
        float mix = 100.0f;
        float preDrive = 0.32f;
        float postGainDb = 0.0f;
        int driveType = 0;
        int modelIndex = 5;
    };
    BlockParameters readBlockParameters() const;
    void ensureModel(int modelIndex);
    void keepDryCopy(const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void setMixGainTargets(const BlockParameters& parameters);
    void applyInputHighPass(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void applyDriveAndModel(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                            float preDrive);
    void applyPostModelStage(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void applyOutputLowPass(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void mixDryAndWet(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void clearChainState(); // real-time safe
    void mixToMeterChannel(int meterChannel, const juce::AudioBuffer<float>& buffer, int numChannels,
                           int numSamples);
    static void applyGainOrRamp(juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                float startGain, float endGain);

    std::vector<juce::File> modelFiles;
    bool conditionedModel = false;
    int fadeBlocksRemaining = 3;
    bool modelLoaded = false;
    juce::CriticalSection stateLock; // outlives the value-tree state and the preset manager
    std::array<ChannelFilter, 2> inputHighPass;
    std::array<ChannelFilter, 2> outputLowPass;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    FiniteParameterGuard finiteParameters; // registered after the value-tree state's own listeners
    std::unique_ptr<ProcessorPresetManager> presetManager; // made last; goes before valueTreeState
    float lastPreDrive = 0.5f;
    float lastOutputTrim = 0.5f;

    // One holder per channel. A load parses and checks the whole file before it touches them, so a
    // failed load leaves the model that plays whole.
    HolderPair modelHolders;

    juce::dsp::Gain<float> postGain, dryGain, wetGain;
    juce::dsp::ProcessorDuplicator<ChannelFilter, juce::dsp::IIR::Coefficients<float>> postModelHighPass;

public:
    GainReductionMeter::BackgroundTask gainReductionTask;

private:
    juce::AudioBuffer<float> meterBuffer;
    bool initialModelLoaded = false;
    int currentModelIndex = 0;

    // Ready from prepareToPlay so that steady-state blocks allocate nothing.
    juce::AudioBuffer<float> dryBuffer;
    double inputHighPassSampleRate = 44100.0;
    bool preparedToPlay = false; // the post-model high-pass has no channel filters before

    // Read once per block; the value-tree state keeps them for the processor's whole life.
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* preDriveValue = nullptr;
    std::atomic<float>* postGainValue = nullptr;
    std::atomic<float>* driveTypeValue = nullptr;

    // What the six files hold, parsed: a model change reads its file but parses it only when its
    // bytes are new. Made once modelFiles is filled.
    std::unique_ptr<ModelFileCache> modelFileCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MaravelAudioProcessor)
};
