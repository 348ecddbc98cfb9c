#pragma once

#include "EmbeddedAssets.h"
#include "FilmstripKnobLookAndFeel.h"

namespace pellisor
{
// The three knob strips of the panel. Class and resource numbers cross on purpose: 3 draws knob3,
// 3b draws knob2. The small knob's factor is 73 on a 77-frame strip, so its last three frames never
// show.

// The PreDrive knob: 77 frames, every one reachable.
class CustomLookAndFeel2b final : public FilmstripKnobLookAndFeel
{
public:
    CustomLookAndFeel2b()
        : FilmstripKnobLookAndFeel(EmbeddedAssets::knob1_330x287x77_png,
                                   EmbeddedAssets::knob1_330x287x77_pngSize, {330, 287, 76.0})
    {
    }
};

// The PostGain and Mix knobs.
class CustomLookAndFeel3 final : public FilmstripKnobLookAndFeel
{
public:
    CustomLookAndFeel3()
        : FilmstripKnobLookAndFeel(EmbeddedAssets::knob3_90x87x77_png, EmbeddedAssets::knob3_90x87x77_pngSize,
                                   {90, 87, 73.0})
    {
    }
};

// The six-position DriveType switch.
class CustomLookAndFeel3b final : public FilmstripKnobLookAndFeel
{
public:
    CustomLookAndFeel3b()
        : FilmstripKnobLookAndFeel(EmbeddedAssets::knob2_274x278x6_png,
                                   EmbeddedAssets::knob2_274x278x6_pngSize, {274, 278, 5.0})
    {
    }
};
} // namespace pellisor
