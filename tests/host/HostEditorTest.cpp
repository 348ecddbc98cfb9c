// The editor as a host shows it: opened from the built bundle into a real window on a virtual
// display (Xvfb; on Windows, Wine's windows on it), looked at through screen pixels and driven with
// pointer input sent through the window system.

#include "DesktopScreen.h"
#include "EditorSettingsSandbox.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "XErrorTolerance.h"
#endif

#include <cmath>
#include <cstdlib>

namespace
{
using namespace krs::hosttest;
namespace desktop = krs::test::desktop;

constexpr int designWidth = 2043;
constexpr int designHeight = 800;

void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// The plug-in's editor in a host window of its own, placed at a fixed screen position.
class HostWindow
{
public:
    // shown false: the window is made but not put on the screen, so the host never constrains the
    // size the editor asks for.
    explicit HostWindow(krs::host::HostedPlugin& plugin, juce::Point<int> position = {16, 16},
                        bool shown = true)
        : editor(plugin.getInstance().createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        requestedSize = editor->getLocalBounds();
        if (!shown)
            return;
        editor->setTopLeftPosition(position);
        editor->addToDesktop(0);
        editor->setVisible(true);
        settle(); // attach, the size round trip with the plug-in, first layout and paint
    }

    // The size the editor asked for when it opened.
    juce::Rectangle<int> requestedSize;

    ~HostWindow() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        // JUCE's embedding of the plug-in's X window posts calls that refer to itself when the
        // embedded window moves or resizes; they must run before the window goes, or they run on a
        // deleted component.
        editor->setVisible(false);
        runMessageLoop(150);
        delete editor; // the host's window tells the instance itself
        editor = nullptr;
        runMessageLoop(50);
    }

    void resize(int width, int height)
    {
        editor->setSize(width, height);
        settle();
    }

    // Runs the message loop until the window's size has held for a while (at most 4 s): on a busy
    // machine the plug-in answers a resize late.
    void settle()
    {
        runMessageLoop(300);
        auto last = editor->getBounds();
        for (int stable = 0, waited = 0; stable < 3 && waited < 4000; waited += 100)
        {
            runMessageLoop(100);
            stable = editor->getBounds() == last ? stable + 1 : 0;
            last = editor->getBounds();
        }
    }

    juce::AudioProcessorEditor* get() const { return editor; }
    juce::Rectangle<int> screenBounds() const { return editor->getScreenBounds(); }

    // A point of the design, on the screen at the window's current scale.
    juce::Point<int> onScreen(juce::Point<float> design) const
    {
        const float scale = static_cast<float>(editor->getWidth()) / designWidth;
        return editor->getScreenPosition() + (design * scale).roundToInt();
    }

private:
    juce::AudioProcessorEditor* editor = nullptr;
};

// Each test starts without settings files (the sandbox puts the machine's back afterwards).
class EditorThroughHost : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
#ifndef _WIN32
        // JUCE looks for zenity and kdialog once per process; keep them out of the virtual display.
        setenv("PATH", "/nonexistent/no-dialog-programs", 1);
        krs::test::tolerateXErrors();
#endif
    }

    static std::unique_ptr<krs::host::HostedPlugin> loadPreparedPlugin()
    {
        auto plugin = loadBuiltPlugin();
        if (plugin != nullptr)
            plugin->prepare(sampleRate, 512);
        return plugin;
    }

    static juce::Image backgroundPicture()
    {
        return juce::ImageFileFormat::loadFrom(
            juce::File(KRS_RESOURCES_DIR).getChildFile("back_krs1_2043x662.png"));
    }

    krs::test::EditorSettingsSandbox settings;
};

TEST_F(EditorThroughHost, RemembersItsScaleBetweenOpenings)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->getInstance().hasEditor());

    struct Step
    {
        int expectedWidth, expectedHeight; // as the editor opens
        int resizeTo;                      // 0: closed at that size
    };
    // Single-precision ratios: 1021 / 2043 lies above the quotient, 1500 / 2043 below it. JUCE's
    // VST3 client fits the first 1021 x 400 to the aspect ratio before the host sees it.
    const Step steps[] = {{1021, 399, 0}, {1021, 399, 2043}, {2043, 800, 1500}, {1499, 587, 0}};
    for (const auto& step : steps)
    {
        HostWindow window(*plugin, {16, 16}, step.resizeTo > 0);
        ASSERT_NE(window.get(), nullptr);
        EXPECT_EQ(window.requestedSize.getWidth(), step.expectedWidth);
        EXPECT_EQ(window.requestedSize.getHeight(), step.expectedHeight);
        // A taller request keeps the width: the constrainer then fits the height to it.
        if (step.resizeTo > 0)
        {
            window.resize(step.resizeTo, static_cast<int>(step.resizeTo / 2.55375) + 20);
            EXPECT_EQ(window.get()->getWidth(), step.resizeTo);
        }
    }
}

TEST_F(EditorThroughHost, ResizingKeepsTheAspectRatioAndTheLimits)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE(plugin, nullptr);
    HostWindow window(*plugin);
    ASSERT_NE(window.get(), nullptr);

    struct Case
    {
        int width, height;
    };
    for (const auto& c : {Case{1600, 400}, Case{3000, 1200}, Case{300, 100}, Case{800, 800}})
    {
        window.resize(c.width, c.height);
        const auto* editor = window.get();
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height) + " became " +
                     juce::String(editor->getWidth()) + " x " + juce::String(editor->getHeight()));
        EXPECT_GE(editor->getWidth(), 510);
        EXPECT_LE(editor->getWidth(), designWidth);
        EXPECT_GE(editor->getHeight(), 199);
        EXPECT_LE(editor->getHeight(), designHeight);
        EXPECT_NEAR(static_cast<double>(editor->getWidth()) / editor->getHeight(), 2.55375, 0.02);
    }

    // The stored scale follows the width alone.
    const int lastWidth = window.get()->getWidth();
    window.close();
    EXPECT_EQ(settings.storedRatio(),
              static_cast<double>(static_cast<float>(lastWidth) / static_cast<float>(designWidth)));
}

TEST_F(EditorThroughHost, ShowsThePanelOverTheBackgroundPicture)
{
    auto plugin = loadPreparedPlugin();
    ASSERT_NE(plugin, nullptr);
    HostWindow window(*plugin);
    ASSERT_NE(window.get(), nullptr);
    runMessageLoop(600); // the meter's first ramp

    const auto bounds = window.screenBounds();
    const auto shot = desktop::grab(bounds);
    shot.convertedToFormat(juce::Image::RGB);
    juce::PNGImageFormat png;
    juce::FileOutputStream out(juce::File(KRS_EDITOR_SCREENSHOT).getNonexistentSibling(false));
    if (out.openedOk())
        png.writeImageToStream(shot, out);

    // The picture as the editor must draw it, stretched over the window.
    const auto picture = backgroundPicture();
    ASSERT_FALSE(picture.isNull());
    juce::Image expected(juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g(expected);
        g.drawImage(picture, 0, 0, bounds.getWidth(), bounds.getHeight(), 0, 0, designWidth, designHeight);
    }

    const float scale = static_cast<float>(bounds.getWidth()) / designWidth;
    auto meanDifference = [&](juce::Rectangle<float> design)
    {
        const auto area = (design * scale).getSmallestIntegerContainer().getIntersection(shot.getBounds());
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = shot.getPixelAt(x, y);
                const auto b = expected.getPixelAt(x, y);
                sum += std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                       std::abs(a.getBlue() - b.getBlue());
            }
        return sum / (3.0 * area.getWidth() * area.getHeight());
    };

    // Where no child sits, the window is the background picture.
    for (const auto design :
         {juce::Rectangle<float>(20, 20, 280, 200), juce::Rectangle<float>(1800, 300, 220, 300),
          juce::Rectangle<float>(40, 560, 260, 220)})
        EXPECT_LT(meanDifference(design), 2.0) << design.toString();

    // The knobs are drawn over it.
    EXPECT_GT(meanDifference({320, 239, 330, 287}), 2.0);

    int redPixels = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt(x, y) == juce::Colours::red)
                ++redPixels;
    EXPECT_EQ(redPixels, 0);
}

TEST_F(EditorThroughHost, KnobsDriveTheParametersTheHostSees)
{
    auto plugin = loadPreparedPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setParameterFromText("PreAmp", "1.5"));
    HostWindow window(*plugin);
    ASSERT_NE(window.get(), nullptr);

    auto* preDrive = plugin->findParameter("PreAmp");
    auto* postGain = plugin->findParameter("Post Gain");
    ASSERT_NE(preDrive, nullptr);
    ASSERT_NE(postGain, nullptr);
    auto valueOf = [](juce::AudioProcessorParameter* parameter)
    { return parameter->getCurrentValueAsText().getFloatValue(); };
    EXPECT_FLOAT_EQ(valueOf(preDrive), 1.5f);

    // A double-click returns the knob to its parameter's default.
    desktop::moveTo(window.onScreen({485.0f, 382.0f}));
    runMessageLoop(50);
    for (int click = 0; click < 2; ++click)
    {
        desktop::press();
        runMessageLoop(30);
        desktop::release();
        runMessageLoop(30);
    }
    runMessageLoop(200);
    EXPECT_FLOAT_EQ(valueOf(preDrive), 0.32f);

    // Dragging the PostGain knob upwards raises the gain.
    const auto start = window.onScreen({1477.0f, 692.0f});
    desktop::moveTo(start);
    runMessageLoop(50);
    desktop::press();
    runMessageLoop(30);
    for (int step = 1; step <= 8; ++step)
    {
        desktop::moveTo(start - juce::Point<int>(0, 8 * step));
        runMessageLoop(20);
    }
    desktop::release();
    runMessageLoop(200);
    EXPECT_GT(valueOf(postGain), 0.0f);
}

TEST_F(EditorThroughHost, PowerAutomationChangesNothingOnScreenOrInTheParameters)
{
    auto plugin = loadPreparedPlugin();
    ASSERT_NE(plugin, nullptr);
    HostWindow window(*plugin);
    ASSERT_NE(window.get(), nullptr);
    runMessageLoop(600);

    auto* power = plugin->findParameter("Main Power");
    ASSERT_NE(power, nullptr);
    auto& parameters = plugin->getInstance().getParameters();
    auto valuesBefore = juce::Array<float>();
    for (auto* parameter : parameters)
        if (parameter != power)
            valuesBefore.add(parameter->getValue());
    const auto before = desktop::grab(window.screenBounds());

    for (const float value : {0.0f, 1.0f, 0.0f})
    {
        power->setValueNotifyingHost(value);
        runMessageLoop(200);
    }
    EXPECT_EQ(power->getValue(), 0.0f);

    auto valuesAfter = juce::Array<float>();
    for (auto* parameter : parameters)
        if (parameter != power)
            valuesAfter.add(parameter->getValue());
    EXPECT_EQ(valuesAfter, valuesBefore);

    // The preset box marks the changed state with "*"; nothing else may change.
    const float scale = static_cast<float>(before.getWidth()) / designWidth;
    const auto presetBoxArea =
        (juce::Rectangle<float>(775, 31, 400, 80) * scale).getSmallestIntegerContainer();
    const auto after = desktop::grab(window.screenBounds());
    int changed = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (!presetBoxArea.contains(x, y) && before.getPixelAt(x, y) != after.getPixelAt(x, y))
                ++changed;
    EXPECT_EQ(changed, 0);
}

// Opening and closing the window while the host plays changes no sample of the output.
TEST_F(EditorThroughHost, OpeningAndClosingTheWindowChangesNoOutputSample)
{
    constexpr int blockSize = 512;
    const auto input = makeTestSignal(2, 48000);

    auto render = [&](bool withEditor, bool openBeforePrepare)
    {
        auto plugin = loadBuiltPlugin(blockSize);
        if (plugin == nullptr || !plugin->useChannels(2) ||
            !plugin->setParameterFromText("Drive Switch", "2"))
        {
            ADD_FAILURE() << "cannot set the plug-in up";
            return juce::AudioBuffer<float>();
        }
        std::unique_ptr<HostWindow> window;
        if (withEditor && openBeforePrepare)
        {
            window = std::make_unique<HostWindow>(*plugin);
            window->close();
        }
        plugin->prepare(sampleRate, blockSize);
        return plugin->render(input,
                              [&](int firstSample)
                              {
                                  if (!withEditor || openBeforePrepare)
                                      return;
                                  if (firstSample == 16 * blockSize)
                                      window = std::make_unique<HostWindow>(*plugin);
                                  else if (firstSample == 48 * blockSize)
                                      window.reset();
                              });
    };

    const auto plain = render(false, false);
    ASSERT_EQ(plain.getNumSamples(), input.getNumSamples());
    for (const bool beforePrepare : {false, true})
    {
        const auto withEditor = render(true, beforePrepare);
        EXPECT_EQ(describeDifference(plain, withEditor), "")
            << (beforePrepare ? "opened before prepare" : "while playing");
    }
}

TEST_F(EditorThroughHost, TwoInstancesShowTheirEditorsAtOnce)
{
    auto first = loadBuiltPlugin();
    auto second = loadBuiltPlugin();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->prepare(sampleRate, 512);
    second->prepare(sampleRate, 512);

    HostWindow one(*first, {16, 16});
    HostWindow two(*second, {16, 440});
    ASSERT_NE(one.get(), nullptr);
    ASSERT_NE(two.get(), nullptr);
    runMessageLoop(300);
    // Both show the same panel at the same default size.
    const auto a = desktop::grab(one.screenBounds());
    const auto b = desktop::grab(two.screenBounds());
    EXPECT_EQ(a.getBounds(), b.getBounds());
    one.close();
    runMessageLoop(100);
    EXPECT_NE(two.get()->getPeer(), nullptr);
}
} // namespace
