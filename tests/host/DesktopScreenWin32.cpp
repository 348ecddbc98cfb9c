// Kept apart from the JUCE code: windows.h defines macros (min, max, the A/W names) and GDI
// functions (Rectangle) that clash with JUCE's and the tests' names.
#include "DesktopScreen.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

namespace krs::test::desktop
{
namespace
{
// Absolute pointer positions in SendInput run from 0 to 65535 over the primary screen.
LONG normalised(int pixel, int screenSize)
{
    return static_cast<LONG>((static_cast<long long>(pixel) * 65535 + (screenSize - 1) / 2) /
                             std::max(1, screenSize - 1));
}

void sendPointer(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}
} // namespace

juce::Image grab(juce::Rectangle<int> area)
{
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    if (area.isEmpty())
        return image;

    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return image;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory != nullptr && bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject(memory, bitmap);
        // CAPTUREBLT: layered windows belong to what the user sees as well.
        if (BitBlt(memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(),
                   SRCCOPY | CAPTUREBLT))
        {
            GdiFlush();
            const auto* pixels = static_cast<const juce::uint8*>(bits);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto* bgrx = pixels + (static_cast<size_t>(y) * area.getWidth() + x) * 4;
                    image.setPixelAt(x, y, juce::Colour(bgrx[2], bgrx[1], bgrx[0]));
                }
        }
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    if (memory != nullptr)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

void moveTo(juce::Point<int> position)
{
    sendPointer(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
                normalised(position.x, GetSystemMetrics(SM_CXSCREEN)),
                normalised(position.y, GetSystemMetrics(SM_CYSCREEN)));
}

void press()
{
    sendPointer(MOUSEEVENTF_LEFTDOWN);
}

void release()
{
    sendPointer(MOUSEEVENTF_LEFTUP);
}
} // namespace krs::test::desktop
