// Arbitrary bytes as a host's saved state: setStateInformation must never crash, never let JUCE
// assert, and leave either the state as it was or one that restores itself.

#include "FuzzHarness.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX)
        return 0;
    auto& h = krs::fuzz::harness();
    h.restoreInitialState();
    h.processor->setStateInformation(data, static_cast<int>(size));
    h.checkState();
    return 0;
}
