// Kept apart from the JUCE code: Xlib's headers define macros (None, True, Bool, Status) that clash
// with JUCE's names.
#include "DesktopScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace krs::test::desktop
{
namespace
{
// A connection of the test's own, apart from JUCE's, so that requests here never interleave with
// the plug-in's or the host's.
Display* display()
{
    static Display* connection = XOpenDisplay(nullptr);
    return connection;
}
} // namespace

juce::Image grab(juce::Rectangle<int> area)
{
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* d = display();
    if (d == nullptr)
        return image;
    XSync(d, False);
    XImage* pixels =
        XGetImage(d, DefaultRootWindow(d), area.getX(), area.getY(), static_cast<unsigned>(area.getWidth()),
                  static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return image;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto value = XGetPixel(pixels, x, y);
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>((value >> 16) & 0xff),
                                          static_cast<juce::uint8>((value >> 8) & 0xff),
                                          static_cast<juce::uint8>(value & 0xff)));
        }
    XDestroyImage(pixels);
    return image;
}

void moveTo(juce::Point<int> position)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent(d, -1, position.x, position.y, CurrentTime);
        XFlush(d);
    }
}

void press()
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XFlush(d);
    }
}

void release()
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
    }
}
} // namespace krs::test::desktop
