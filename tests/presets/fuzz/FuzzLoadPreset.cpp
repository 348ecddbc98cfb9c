// Arbitrary bytes as a preset file: loadPreset must never crash, never let JUCE assert, and leave
// either the state as it was or one that restores itself. The file always exists, so no dialog opens.

#include "FuzzHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& h = krs::fuzz::harness();
    auto& manager = h.processor->getPresetManager();
    const auto file = manager.presetFolder.getChildFile("Fuzzed.rcp");
    {
        (void)file.deleteFile();
        juce::FileOutputStream output(file);
        if (!output.openedOk() || (size > 0 && !output.write(data, size)))
            std::abort();
    }
    h.restoreInitialState();
    manager.loadPreset(file, nullptr);
    h.checkState();
    return 0;
}
