#pragma once

// Helpers for the preset selector's tests: a processor over a sandboxed preset folder, and the box's
// menu written out as one line.

#include "PresetBox.h"
#include "PresetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace krs::test
{
// "Sub2[z#1] Sub1[] a#2 b#3": sub-menus with their entries in brackets, items with their IDs, in
// menu order. Disabled or ticked items would show a trailing "!" or "+".
inline juce::String describeMenu(const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator iterator(menu); iterator.next();)
    {
        const auto& item = iterator.getItem();
        if (item.subMenu != nullptr)
            parts.add(item.text + "[" + describeMenu(*item.subMenu) + "]" + (item.isEnabled ? "" : "!"));
        else
            parts.add(item.text + "#" + juce::String(item.itemID) + (item.isEnabled ? "" : "!") +
                      (item.isTicked ? "+" : ""));
    }
    return parts.joinIntoString(" ");
}

// The manager's presetFiles as paths below the preset folder.
inline juce::StringArray listedFiles(ProcessorPresetManager& manager)
{
    juce::StringArray paths;
    for (const auto& file : manager.presetFiles)
        paths.add(
            file.getRelativePathFrom(manager.presetFolder).replaceCharacter('\\', '/')); // Windows' separator
    return paths;
}

inline void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until the condition holds, at most the given time; true when it held.
inline bool runMessageLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        runMessageLoop(5);
    }
    return true;
}

// Sets a parameter as the editor or a host does: through the parameter, which the value-tree state
// stores in the tree later, from its timer.
inline void setParameter(MaravelAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A preset file holding the processor's present state under that name, written by the manager.
inline juce::File savePresetFile(MaravelAudioProcessor& processor, const juce::String& relativePath)
{
    const auto file = presetFolder().getChildFile(relativePath);
    (void)file.getParentDirectory().createDirectory();
    processor.getPresetManager().savePreset(nullptr, file);
    return file;
}
} // namespace krs::test
