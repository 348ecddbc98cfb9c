#pragma once

// Answers JUCE's own file dialogs and message boxes from a timer while they run modally: the steps a
// person would take (read the dialog, type a name, press a button). Needs a display (xvfb-run).

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace krs::test
{
template <typename T>
T* findDescendant(juce::Component& root, const std::function<bool(T&)>& matches = {})
{
    if (auto* found = dynamic_cast<T*>(&root); found != nullptr && (!matches || matches(*found)))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findDescendant<T>(*child, matches))
            return found;
    return nullptr;
}

inline juce::Button* findButton(juce::Component& root, const juce::String& text)
{
    return findDescendant<juce::Button>(root, [&](juce::Button& b) { return b.getButtonText() == text; });
}

// One thing a person does with the dialog on top; true once done, false to be asked again later.
using Step = std::function<bool(juce::Component& modal)>;

// Runs the steps, one per timer tick, against whatever component is modal. If the steps stall, it
// fails the test and closes every modal component so that the dialog call returns.
class DialogDriver final : private juce::Timer
{
public:
    explicit DialogDriver(std::vector<Step> stepsToTake) : steps(std::move(stepsToTake)) { startTimer(20); }
    ~DialogDriver() override { stopTimer(); }

    bool tookAllSteps() const { return next == steps.size(); }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (++ticks > timeoutTicks)
        {
            if (ticks == timeoutTicks + 1)
                ADD_FAILURE() << "the dialog did not get through step " << next + 1 << " of " << steps.size();
            if (modal != nullptr)
                modal->exitModalState(0);
            return;
        }
        if (modal == nullptr || next == steps.size())
            return;
        if (steps[next](*modal))
            ++next;
    }

    static constexpr int timeoutTicks = 750; // 15 s
    std::vector<Step> steps;
    size_t next = 0;
    int ticks = 0;
};

// The file chooser is up with this title, shows this folder, and lists exactly these entries once it
// has read the folder.
inline Step expectFileChooser(const juce::String& title, const juce::File& folder,
                              const juce::StringArray& listed, const juce::String& fileName = {})
{
    return [=](juce::Component& modal)
    {
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(&modal);
        if (dialog == nullptr)
        {
            ADD_FAILURE() << "expected the file chooser, found " << modal.getName();
            return true;
        }
        auto* browser = findDescendant<juce::FileBrowserComponent>(modal);
        if (browser == nullptr)
        {
            ADD_FAILURE() << "the file chooser holds no file browser";
            return true;
        }
        auto& contents = browser->getDisplayComponent()->directoryContentsList;
        if (contents.isStillLoading())
            return false;

        EXPECT_EQ(dialog->getName(), title);
        EXPECT_EQ(browser->getRoot(), folder);
        juce::StringArray shown;
        for (int i = 0; i < contents.getNumFiles(); ++i)
            shown.add(contents.getFile(i).getFileName());
        shown.sort(false);
        EXPECT_EQ(shown, listed) << "only preset files are offered";
        if (fileName.isNotEmpty())
        {
            EXPECT_EQ(browser->getSelectedFile(0).getFullPathName(),
                      folder.getChildFile(fileName).getFullPathName());
        }
        return true;
    };
}

inline Step typeFileName(const juce::String& name)
{
    return [=](juce::Component& modal)
    {
        auto* browser = findDescendant<juce::FileBrowserComponent>(modal);
        if (browser == nullptr)
        {
            ADD_FAILURE() << "no file browser to type into";
            return true;
        }
        browser->setFileName(name);
        return true;
    };
}

inline Step press(const juce::String& buttonText)
{
    return [=](juce::Component& modal)
    {
        auto* button = findButton(modal, buttonText);
        if (button == nullptr)
        {
            ADD_FAILURE() << "no button \"" << buttonText << "\" on " << modal.getName();
            modal.exitModalState(0);
            return true;
        }
        button->triggerClick();
        return true;
    };
}

// The question before an existing file is replaced, then one of its answers.
inline Step answerOverwriteQuestion(const juce::String& answer)
{
    return [=](juce::Component& modal)
    {
        auto* question = dynamic_cast<juce::AlertWindow*>(&modal);
        if (question == nullptr)
            return false; // the dialog is still on top until the question comes up
        EXPECT_EQ(question->getName(), "File already exists");
        return press(answer)(modal);
    };
}
} // namespace krs::test
