/*
 * Walks a byte block once to check its layout and hands it to JUCE only if the walk succeeds.
 * readWholeTree starts FormatCheck at the root; one cursor moves forward through the type name,
 * the properties and then the children, with nested trees and arrays handled by recursion. A check
 * that fails returns false, and this passes straight up to the root, so the cursor is never used
 * again after a failure. JUCE then parses the same bytes from the start, so bytes after the root
 * tree are neither checked nor refused.
 */
#include "StateBlockReader.h"

#include <cstdint>

namespace state_block
{
namespace
{
// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF). JUCE's strings turn
// other bytes into something else, so a tree holding them would not read back as it was written.
bool isValidUtf8(const uint8_t* text, const uint8_t* end)
{
    while (text < end)
    {
        const auto lead = *text++;
        if (lead < 0x80)
            continue;

        // The lead byte gives the number of bytes to follow, its own payload bits and the smallest
        // code point that needs this length. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9,
        // which is not below 0x80 and passes; C0 80 gives 0 and is refused as overlong.
        int numContinuationBytes = 0;
        uint32_t codePoint = 0;
        uint32_t smallest = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            numContinuationBytes = 1;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            numContinuationBytes = 2;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            numContinuationBytes = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            // Reached by a continuation byte with no lead (0x80 to 0xBF) and by 0xF8 and above.
            return false;
        }

        if (end - text < numContinuationBytes)
            return false;
        for (int i = 0; i < numContinuationBytes; ++i)
        {
            const auto next = *text++;
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}

// Checks the layout that ValueTree::writeToStream and var::writeToStream produce, without allocating.
class FormatCheck
{
public:
    FormatCheck(const void* data, size_t numBytes)
        : position(static_cast<const uint8_t*>(data)), end(position + numBytes)
    {
    }

    bool tree(int depth)
    {
        // The root has depth 0. The limit bounds the recursion, so deeply nested input cannot use
        // up the stack.
        if (depth > maximumDepth || !nonEmptyString())
            return false;

        int numProperties = 0;
        // This count needs no comparison with the bytes left: a property takes at least three
        // bytes (a name of one byte, its zero, a size byte), so a count that is too large fails in
        // the loop when the data ends.
        if (!compressedInt(numProperties) || numProperties < 0)
            return false;
        for (int i = 0; i < numProperties; ++i)
            if (!nonEmptyString() || !value(depth))
                return false;

        int numChildren = 0;
        if (!compressedInt(numChildren) || numChildren < 0 || static_cast<size_t>(numChildren) > remaining())
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

private:
    // Shared by trees and arrays: a property's value starts at the depth of its tree, and array
    // elements are one deeper.
    static constexpr int maximumDepth = 256;

    enum Marker : uint8_t
    {
        intMarker = 1,
        boolTrueMarker = 2,
        boolFalseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8,
    };

    size_t remaining() const { return static_cast<size_t>(end - position); }

    bool nonEmptyString()
    {
        const auto* start = position;
        while (position < end && *position != 0)
            ++position;
        if (position == end || position == start || !isValidUtf8(start, position))
            return false;
        ++position; // the terminating zero
        return true;
    }

    // The low seven bits of the first byte count the bytes that follow, lowest first, and its top
    // bit is the sign: 02 2C 01 is 300, 82 2C 01 is -300, and a lone 00 is 0.
    bool compressedInt(int& result)
    {
        if (position == end)
            return false;
        const auto sizeByte = *position++;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < static_cast<size_t>(numBytes))
            return false;
        uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= static_cast<uint32_t>(*position++) << (8 * i);
        // A larger magnitude does not fit an int.
        if (magnitude > 0x7fffffffu)
            return false;
        result = (sizeByte & 0x80) != 0 ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
        return true;
    }

    bool value(int depth)
    {
        // The size counts the marker byte too: an int is stored as size 5, the marker and four
        // payload bytes.
        int numBytes = 0;
        if (!compressedInt(numBytes) || numBytes < 0 || static_cast<size_t>(numBytes) > remaining())
            return false;
        if (numBytes == 0)
            return true; // void

        const auto* valueEnd = position + numBytes;
        const auto marker = *position++;
        const auto payload = static_cast<size_t>(numBytes - 1);
        switch (marker)
        {
        case intMarker:
            return payload == 4 && skip(payload);
        case int64Marker:
        case doubleMarker:
            return payload == 8 && skip(payload);
        case boolTrueMarker:
        case boolFalseMarker:
            return payload == 0;
        case arrayMarker:
        {
            if (depth > maximumDepth)
                return false;
            int numElements = 0;
            // Each element takes at least its size byte, so a count above the bytes left in the
            // array cannot be true.
            if (!compressedInt(numElements) || numElements < 0 ||
                static_cast<size_t>(numElements) > static_cast<size_t>(valueEnd - position))
                return false;
            // value() checks only against the end of the whole block, so an element that runs past
            // this array is caught here.
            for (int i = 0; i < numElements; ++i)
                if (!value(depth + 1) || position > valueEnd)
                    return false;
            return position == valueEnd;
        }
        case stringMarker:
        {
            // JUCE keeps the text up to the first zero byte.
            if (!skip(payload))
                return false;
            // skip() has already moved the cursor to valueEnd, so the text starts payload bytes
            // before it.
            const auto* text = valueEnd - payload;
            const auto* textEnd = text;
            while (textEnd < valueEnd && *textEnd != 0)
                ++textEnd;
            return isValidUtf8(text, textEnd);
        }
        case binaryMarker:
        default: // JUCE skips what it does not know
            return skip(payload);
        }
    }

    bool skip(size_t numBytes)
    {
        if (remaining() < numBytes)
            return false;
        position += numBytes;
        return true;
    }

    // The next unread byte; it never passes end, which remaining() relies on for its unsigned
    // result.
    const uint8_t* position;
    const uint8_t* const end;
};
} // namespace

juce::ValueTree readWholeTree(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};
    FormatCheck check(data, numBytes);
    if (!check.tree(0))
        return {};
    return juce::ValueTree::readFromData(data, numBytes);
}
} // namespace state_block
