#pragma once

#include <string>

namespace krs::test
{
// Makes a fresh temporary folder and points the documents folder at it, for the whole process: HOME
// on Linux, %KRS6X_DOCUMENTS% in the tests' Wine prefix on Windows. The model files, the presets
// and the settings the plug-in writes then land there. The folder's path; empty when it could not
// be made, or when the documents folder would still be the user's own.
std::string makeSandboxHome();
} // namespace krs::test
