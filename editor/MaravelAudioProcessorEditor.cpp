/*
 * Builds the plug-in's window from children placed in fixed design units and scales them together
 * with the window. The constructor creates the knobs, ties them to the processor's parameters,
 * restores the saved size ratio and sets the size last, because that call runs resized(), which
 * needs the sliders and the settings. resized() stores the new ratio and gives the children one
 * common scale. paint() draws the background from a copy kept at the window's pixel size.
 */
#include "MaravelAudioProcessorEditor.h"

#include "EmbeddedAssets.h"

#include <cmath>

namespace pellisor
{
namespace
{
// The limits serve both the constrainer used while dragging and the clamp on the stored ratio, so
// a restored window cannot open smaller than a dragged one may become.
constexpr int minimumWidth = 510;
constexpr int minimumHeight = 200;
constexpr double defaultScale = 0.5;
// Holds the window's width as a fraction of the design width, not a size in pixels.
const juce::Identifier sizeRatioKey("sizeRatio");

// Drive type 0 plays model 5.
constexpr int modelOfDriveTypeZero = 5;

// Design-unit bounds of every child, in the order they are laid out.
const juce::Rectangle<int> preDriveBounds(320, 239, 330, 287);
// Width and height equal one frame of the knob's strip. The knob copies its frame unscaled, so a
// smaller box would crop the picture.
const juce::Rectangle<int> driveTypeBounds(1483, 259, 274, 278);
const juce::Rectangle<int> postGainBounds(1432, 649, 90, 87);
const juce::Rectangle<int> mixBounds(1633, 649, 90, 87);
const juce::Rectangle<int> powerBounds(327, 640, 113, 104);
const juce::Rectangle<int> switchBounds(511, 631, 111, 139);
const juce::Rectangle<int> meterBounds(790, 228, 539, 261);
const juce::Rectangle<int> presetBoxBounds(775, 31, 400, 80);
const juce::Rectangle<int> saveBounds(1417, 36, 60, 120);
const juce::Rectangle<int> deleteBounds(1488, 36, 60, 120);
const juce::Rectangle<int> previousBounds(1261, 38, 60, 120);
const juce::Rectangle<int> nextBounds(1308, 38, 60, 120);

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KRS6X";
    options.filenameSuffix = "settings";
    // Left empty, JUCE derives the folder's name from applicationName.
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A changed ratio restarts this delay, so dragging the window's edge ends in one write three
    // seconds after the last change instead of a write per step.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

MaravelAudioProcessorEditor::MaravelAudioProcessorEditor(MaravelAudioProcessor& owner)
    : juce::AudioProcessorEditor(&owner), processorRef(owner), presetBox(owner.getPresetManager()),
      gainReductionMeter(owner.gainReductionTask), powerButton("poweR Button"), switchButton("switcH Button"),
      saveButton("Save Button"), deleteButton("Delete Button"),
      previousPresetButton("Previous Preset Button"), nextPresetButton("Next Preset Button")
{
    addKnob(preDriveSlider, "PreDrive", driveKnobLookAndFeel, {});
    addKnob(postGainSlider, "PostGain", smallKnobLookAndFeel, " dB");
    addKnob(mixSlider, "Mix", smallKnobLookAndFeel, " %");
    addKnob(driveTypeSlider, "DriveType", driveTypeLookAndFeel, {});

    // The two toggles are laid out but never shown; the power toggle follows "poweR power" through
    // its attachment, and its click handler keeps the pair's flags.
    powerButton.stateStrip = juce::ImageCache::getFromMemory(EmbeddedAssets::bulb_on_off_113x104_png,
                                                             EmbeddedAssets::bulb_on_off_113x104_pngSize);
    powerButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    powerButton.setToggleState(true, juce::dontSendNotification);
    powerButton.onClick = [this] { onPowerToggled(); };

    switchButton.stateStrip = juce::ImageCache::getFromMemory(EmbeddedAssets::switch_off_on_111x139_png,
                                                              EmbeddedAssets::switch_off_on_111x139_pngSize);
    switchButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    switchButton.setToggleState(true, juce::dontSendNotification);
    switchButton.onClick = [this] { onSwitchToggled(); };

    addAndMakeVisible(presetBox);
    presetBox.setLookAndFeel(&presetLookAndFeel);

    struct PresetButton
    {
        RetroCircuitSimpleButton& button;
        const char* png;
        int pngSize;
        std::function<void()> action;
    };
    // The table only lives as long as the constructor. It refers to the member buttons, and each
    // action is copied into its button's onClick, so nothing points back into the table
    // afterwards.
    const PresetButton presetButtons[] = {
        {saveButton, EmbeddedAssets::Save_60x60_png, EmbeddedAssets::Save_60x60_pngSize,
         [this] { presetBox.saveNewPreset(); }},
        {deleteButton, EmbeddedAssets::Delete_60x60_png, EmbeddedAssets::Delete_60x60_pngSize,
         [this] { presetBox.deleteSelectedPreset(); }},
        {previousPresetButton, EmbeddedAssets::LeftPreset_60x60_png, EmbeddedAssets::LeftPreset_60x60_pngSize,
         [this] { presetBox.selectPreviousPreset(); }},
        {nextPresetButton, EmbeddedAssets::RightPreset_60x60_png, EmbeddedAssets::RightPreset_60x60_pngSize,
         [this] { presetBox.selectNextPreset(); }},
    };
    for (const auto& preset : presetButtons)
    {
        preset.button.stateStrip = juce::ImageCache::getFromMemory(preset.png, preset.pngSize);
        preset.button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        preset.button.onClick = preset.action;
        addAndMakeVisible(preset.button);
    }

    // Each slider takes its range, text, value and double-click default from its parameter.
    auto& state = processorRef.getValueTreeState();
    // The attachments dereference the sliders, so the addKnob() calls above must have run by now.
    preDriveAttachment = std::make_unique<SliderAttachment>(state, "predrive", *preDriveSlider);
    postGainAttachment = std::make_unique<SliderAttachment>(state, "postgain", *postGainSlider);
    mixAttachment = std::make_unique<SliderAttachment>(state, "mix", *mixSlider);
    driveTypeAttachment = std::make_unique<SliderAttachment>(state, "drivetype", *driveTypeSlider);
    powerAttachment = std::make_unique<ButtonAttachment>(state, "poweR power", powerButton);
    // No parameter has this ID, so there is nothing to attach; JUCE would only assert.
    if (state.getParameter("switcH switch") != nullptr)
        switchAttachment = std::make_unique<ButtonAttachment>(state, "switcH switch", switchButton);

    addAndMakeVisible(gainReductionMeter);

    // Opening the window must not interrupt a model that already plays.
    processorRef.loadModelIfNoneLoaded(modelOfDriveTypeZero);

    // JUCE needs these options to know which file to open, so they are set before the first
    // getCommonSettings() call, here or in resized().
    appProperties.setStorageParameters(settingsOptions());
    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio(static_cast<double>(designWidth) / designHeight);
        // The upper limit is the design size itself, so the panel can shrink but is not enlarged
        // beyond 1:1.
        sizeConstrainer->setSizeLimits(minimumWidth, minimumHeight, designWidth, designHeight);
    }

    // The saved ratio has to be read before setSize(): resized() stores the ratio of the current
    // width and would overwrite it.
    double ratio = defaultScale;
    // The argument true makes JUCE return the per-user file when the common one cannot be written,
    // so the size is still remembered there.
    if (auto* settings = appProperties.getCommonSettings(true))
        ratio = settings->getDoubleValue(sizeRatioKey, defaultScale);

    setResizable(true, true);
    const auto bounds = initialBoundsForRatio(ratio);
    setSize(bounds.getWidth(), bounds.getHeight());
}

// Clearing the pointers matters because JUCE components refer to a look-and-feel without owning
// it, and debug builds assert when one is destroyed while still in use.
MaravelAudioProcessorEditor::~MaravelAudioProcessorEditor()
{
    // The look-and-feels go before some of the components that use them.
    for (auto* knob : {preDriveSlider.get(), postGainSlider.get(), mixSlider.get(), driveTypeSlider.get()})
        knob->setLookAndFeel(nullptr);
    powerButton.setLookAndFeel(nullptr);
    switchButton.setLookAndFeel(nullptr);
    presetBox.setLookAndFeel(nullptr);
}

// Repeats the constrainer's limits, because setSize() does not pass through the constrainer. For a
// design of 2043 by 800, a ratio of 0.5 gives 1021 by 400 (1021.5 is truncated), and 0.1 is raised
// to 510 by 200.
juce::Rectangle<int> MaravelAudioProcessorEditor::initialBoundsForRatio(double ratio)
{
    // NaN would pass through jlimit unchanged and has no defined conversion to int. Zero, negative
    // and infinite ratios also fall back to the default rather than to a limit.
    if (!std::isfinite(ratio) || ratio <= 0.0)
        ratio = defaultScale;
    // The clamp works on doubles before the cast, so a huge stored ratio ends at the design width
    // instead of overflowing an int.
    const auto width = static_cast<int>(juce::jlimit(static_cast<double>(minimumWidth),
                                                     static_cast<double>(designWidth), ratio * designWidth));
    const auto height = static_cast<int>(juce::jlimit(
        static_cast<double>(minimumHeight), static_cast<double>(designHeight), ratio * designHeight));
    return {width, height};
}

void MaravelAudioProcessorEditor::addKnob(std::unique_ptr<juce::Slider>& knob, const juce::String& name,
                                          juce::LookAndFeel& knobLookAndFeel, const juce::String& popupSuffix)
{
    knob = std::make_unique<juce::Slider>(name);
    addAndMakeVisible(*knob);
    knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle(juce::Slider::NoTextBox, false, 100, 100);
    knob->setLookAndFeel(&knobLookAndFeel);
    // The suffix also decides whether the knob has a value popup: PreDrive and DriveType pass an
    // empty one and get none.
    if (popupSuffix.isNotEmpty())
    {
        // The popup appears while dragging, not on hover, and is a child of the editor rather than
        // a window of its own.
        knob->setPopupDisplayEnabled(true, false, this, 2000);
        knob->setTextValueSuffix(popupSuffix);
    }
}

void MaravelAudioProcessorEditor::paint(juce::Graphics& g)
{
    // Red shows only where the background picture could not be decoded.
    g.fillAll(juce::Colours::red);
    g.setColour(juce::Colours::black);
    backgroundImage = juce::ImageCache::getFromMemory(EmbeddedAssets::back_krs1_2043x662_png,
                                                      EmbeddedAssets::back_krs1_2043x662_pngSize);
    if (backgroundImage.isNull())
        return;

    // The picture stretched over the window, resampled once per size instead of on every paint: the
    // meter repaints 50 times a second, and each repaint would otherwise resample the picture under it.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The size is in physical pixels, rounded outwards: a window 1021 units wide at a factor of
    // 1.5 needs 1531.5 and gets 1532 columns.
    const auto pixelBounds = (getLocalBounds().toFloat() * pixelScale).getSmallestIntegerContainer();
    // Comparing the source as well as the size rebuilds the copy when the cache hands back a newly
    // decoded picture, since JUCE images compare equal only when they share the same pixel data.
    if (scaledBackground.getBounds() != pixelBounds || scaledBackgroundSource != backgroundImage)
    {
        scaledBackgroundSource = backgroundImage;
        // The new image is not cleared (false), so the fill below has to cover it before anything
        // is drawn.
        scaledBackground =
            juce::Image(juce::Image::RGB, pixelBounds.getWidth(), pixelBounds.getHeight(), false);
        juce::Graphics scaled(scaledBackground);
        scaled.fillAll(juce::Colours::red);
        scaled.setColour(juce::Colours::black);
        scaled.drawImage(backgroundImage, 0, 0, pixelBounds.getWidth(), pixelBounds.getHeight(), 0, 0,
                         designWidth, designHeight, false);
    }
    // Undoes the pixel factor, so that one pixel of the copy lands on one physical pixel and no
    // second resampling softens it.
    g.drawImageTransformed(scaledBackground, juce::AffineTransform::scale(1.0f / pixelScale));
}

void MaravelAudioProcessorEditor::resized()
{
    // The width alone sets the scale; the height follows from the constrainer's fixed aspect
    // ratio.
    const float scale = static_cast<float>(getWidth()) / static_cast<float>(designWidth);
    if (auto* settings = appProperties.getCommonSettings(true))
        settings->setValue(sizeRatioKey, static_cast<double>(scale));

    layOut(*preDriveSlider, preDriveBounds, scale);
    layOut(*driveTypeSlider, driveTypeBounds, scale);
    layOut(*postGainSlider, postGainBounds, scale);
    layOut(*mixSlider, mixBounds, scale);
    layOut(powerButton, powerBounds, scale);
    layOut(switchButton, switchBounds, scale);
    layOut(gainReductionMeter, meterBounds, scale);
    layOut(presetBox, presetBoxBounds, scale);
    layOut(saveButton, saveBounds, scale);
    layOut(deleteButton, deleteBounds, scale);
    layOut(previousPresetButton, previousBounds, scale);
    layOut(nextPresetButton, nextBounds, scale);
}

void MaravelAudioProcessorEditor::layOut(juce::Component& child, juce::Rectangle<int> designBounds,
                                         float scale)
{
    // The transform works from the parent's origin and so scales position and size alike, while
    // the child keeps drawing in design units. At a scale of 0.5 the meter's box at (790, 228),
    // 539 by 261, appears at (395, 114), 269.5 by 130.5.
    child.setTransform(juce::AffineTransform::scale(scale));
    child.setBounds(designBounds);
}

// Both handlers only keep the hidden pair of toggles in step; nothing reaches a parameter.
void MaravelAudioProcessorEditor::onPowerToggled()
{
    // Each flag holds the state its toggle gets on the next call: if it is true now, the toggle
    // goes on and the flag turns false, so the following call switches it off. A notification here
    // would run onClick again from within itself.
    powerButton.setToggleState(powerToggleFlag, juce::dontSendNotification);
    powerToggleFlag = !powerToggleFlag;
    switchButton.setToggleState(switchToggleFlag, juce::dontSendNotification);
    switchToggleFlag = !switchToggleFlag;
}

// Advances both flags just as onPowerToggled() does, so a click on either button moves the pair by
// one step. Changing one handler alone would let the two drift apart.
void MaravelAudioProcessorEditor::onSwitchToggled()
{
    switchButton.setToggleState(switchToggleFlag, juce::dontSendNotification);
    switchToggleFlag = !switchToggleFlag;
    powerButton.setToggleState(powerToggleFlag, juce::dontSendNotification);
    powerToggleFlag = !powerToggleFlag;
}
} // namespace pellisor
