#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>

namespace krs::test
{
// True when both images have the same size and every pixel is the same ARGB value.
inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y).getARGB() != db.getPixelColour(x, y).getARGB())
                return false;
    return true;
}

// A digest of the image's size and pixels, for telling many images apart quickly.
inline size_t pixelDigest(const juce::Image& image)
{
    const juce::Image converted = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData data(converted, juce::Image::BitmapData::readOnly);
    std::string bytes = std::to_string(data.width) + "x" + std::to_string(data.height);
    for (int y = 0; y < data.height; ++y)
        bytes.append(reinterpret_cast<const char*>(data.getLinePointer(y)),
                     static_cast<size_t>(data.width * data.pixelStride));
    return std::hash<std::string>{}(bytes);
}

// A copy of one rectangle of an image, composited over transparent black like a 1:1 paint.
inline juce::Image region(const juce::Image& source, juce::Rectangle<int> area)
{
    juce::Image copy(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g(copy);
    g.drawImageAt(source.getClippedImage(area), 0, 0);
    return copy;
}

// True when no pixel of the image is painted (all transparent).
inline bool fullyTransparent(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour(x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace krs::test
