#pragma once

#include "GainReductionMeter.h"
#include "KnobLookAndFeels.h"
#include "MaravelAudioProcessor.h"
#include "PresetBox.h"
#include "PresetLookAndFeel.h"
#include "RetroCircuitSimpleButton.h"
#include "Retrotogglebutton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace pellisor
{
// The plug-in's window: one 2043 x 800 design of filmstrips over a background picture, scaled as a
// whole. Every child is laid out in design units and given one scale transform, so a resize only
// replaces transforms.
class MaravelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MaravelAudioProcessorEditor(MaravelAudioProcessor& owner);
    ~MaravelAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int designWidth = 2043;
    static constexpr int designHeight = 800;

    // The window size for a stored scale: a missing or unusable one gives the default, any other is
    // brought within the size limits.
    static juce::Rectangle<int> initialBoundsForRatio(double ratio);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void addKnob(std::unique_ptr<juce::Slider>& knob, const juce::String& name,
                 juce::LookAndFeel& knobLookAndFeel, const juce::String& popupSuffix);
    void layOut(juce::Component& child, juce::Rectangle<int> designBounds, float scale);
    void onPowerToggled();
    void onSwitchToggled();

    juce::Image backgroundImage;
    MaravelAudioProcessor& processorRef;
    PresetBox presetBox;
    CustomLookAndFeel2b driveKnobLookAndFeel;
    CustomLookAndFeel3 smallKnobLookAndFeel;
    CustomLookAndFeel3b driveTypeLookAndFeel;
    GainReductionMeter gainReductionMeter;
    Retrotogglebutton powerButton;
    Retrotogglebutton switchButton;
    PresetLookAndFeel presetLookAndFeel;
    RetroCircuitSimpleButton saveButton;
    RetroCircuitSimpleButton deleteButton;
    RetroCircuitSimpleButton previousPresetButton;
    RetroCircuitSimpleButton nextPresetButton;
    bool powerToggleFlag = false;
    bool switchToggleFlag = false;
    std::unique_ptr<juce::Slider> preDriveSlider;
    std::unique_ptr<juce::Slider> postGainSlider;
    std::unique_ptr<juce::Slider> driveTypeSlider;
    std::unique_ptr<juce::Slider> mixSlider;
    std::unique_ptr<SliderAttachment> preDriveAttachment;
    std::unique_ptr<SliderAttachment> postGainAttachment;
    std::unique_ptr<SliderAttachment> driveTypeAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment;
    std::unique_ptr<ButtonAttachment> switchAttachment;
    juce::ApplicationProperties appProperties;

    // The background at the window's pixel size, and the picture it was made from.
    juce::Image scaledBackground;
    juce::Image scaledBackgroundSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MaravelAudioProcessorEditor)
};
} // namespace pellisor
