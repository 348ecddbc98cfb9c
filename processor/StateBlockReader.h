#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace state_block
{
// Reads a tree from bytes in JUCE's binary ValueTree format, as ValueTree::readFromData does, but only
// when the bytes start with one whole, well-formed tree; otherwise returns an invalid tree. JUCE's own
// reader returns whatever it read before truncated data ran out, asserts on corrupt data and sizes its
// storage by counts taken from the data, so a host's or a preset file's garbage could exhaust memory.
juce::ValueTree readWholeTree(const void* data, size_t numBytes);
} // namespace state_block
