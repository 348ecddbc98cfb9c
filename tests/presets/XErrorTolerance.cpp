// Kept apart from the JUCE code: Xlib's headers define macros (None, True, Bool, Status) that clash
// with JUCE's names.
#include "XErrorTolerance.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
std::atomic<int> ignoredErrors{0};

int countAndIgnore(Display*, XErrorEvent*)
{
    ++ignoredErrors;
    return 0;
}
} // namespace

namespace krs::test
{
void tolerateXErrors()
{
    XSetErrorHandler(countAndIgnore);
}

int ignoredXErrorCount()
{
    return ignoredErrors.load();
}
} // namespace krs::test
