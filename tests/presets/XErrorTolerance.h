#pragma once

namespace krs::test
{
// Xvfb runs without a window manager, so some of the window-manager atoms that JUCE sets on its
// windows do not exist and the X server answers with errors. A JUCE application installs a handler
// that ignores them; in a plug-in (or a test) JUCE leaves Xlib's default handler, which ends the
// process. This installs a handler that counts them instead, as a host application would.
void tolerateXErrors();

// How many X errors have been ignored so far.
int ignoredXErrorCount();
} // namespace krs::test
