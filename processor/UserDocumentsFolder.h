#pragma once

#include <juce_core/juce_core.h>

// The user's documents folder, where the model files and the preset folder live. Windows names none
// once the folder has been deleted (JUCE then gives the empty path, and every file built from it
// would land in the root of the current drive): the folder the profile names is made again. The empty
// path only when there is no documents folder to be had at all.
juce::File userDocumentsFolder();
