"""docs/panel.png: the background with one frame of every strip where the editor draws it.

It is built from the files in resources/, exactly as the editor picks and places them: knob frames
at 1:1, the meter's left 531 columns stretched to 539, the buttons' top halves, and a sample preset
name in the embedded font at height 40.
"""

import math
from pathlib import Path

from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFont

import meter
import panel

SCALE_WIDTH = 1021  # the editor's default size, 0.5 x 2043
SAMPLE_PRESET = "Warm Tape Glue"
ANTIQUE_WHITE = (250, 235, 215)

# (file, frame width, frame height, frame index, design x, design y)
KNOB_FRAMES = [
    ("knob1_330x287x77.png", 330, 287, 30, 320, 239),
    ("knob2_274x278x6.png", 274, 278, 2, 1483, 259),
    ("knob3_90x87x77.png", 90, 87, 37, 1432, 649),  # PostGain at 0 dB
    ("knob3_90x87x77.png", 90, 87, 73, 1633, 649),  # Mix at 100 %
]
BUTTONS = [
    ("Save_60x60.png", panel.SAVE),
    ("Delete_60x60.png", panel.DELETE),
    ("LeftPreset_60x60.png", panel.PREVIOUS),
    ("RightPreset_60x60.png", panel.NEXT),  # drawn last: it lies on top of Previous
]
METER_READING_DB = -6.0


def frame_of(strip, height, index):
    return strip.crop((0, index * height, strip.width, (index + 1) * height))


def juce_font_size(font_path, height):
    """JUCE sizes a font so that ascent + descent equals its height; PIL wants the em size."""
    font = TTFont(str(font_path))
    hhea = font["hhea"]
    return height * font["head"].unitsPerEm / (hhea.ascent - hhea.descent), \
        height * hhea.ascent / (hhea.ascent - hhea.descent)


def write(resources, font_path, output):
    resources = Path(resources)
    picture = Image.open(resources / "back_krs1_2043x662.png").convert("RGBA")

    for name, _, height, index, x, y in KNOB_FRAMES:
        strip = Image.open(resources / name).convert("RGBA")
        picture.alpha_composite(frame_of(strip, height, index), (x, y))

    mx, my, mw, mh = panel.METER
    strip = Image.open(resources / "VU_Meter_krs_539x261x77.png").convert("RGBA")
    frame = frame_of(strip, mh, meter.frame_for_meter_value(METER_READING_DB))
    shown = frame.crop((0, 0, meter.SHOWN_COLUMNS, mh)).resize((mw, mh), Image.BILINEAR)
    picture.alpha_composite(shown, (mx, my))

    for name, (x, y) in BUTTONS:
        strip = Image.open(resources / name).convert("RGBA")
        picture.alpha_composite(frame_of(strip, 60, 0), (x, y))

    # the preset box: transparent, text at left in antique white, the combo box's chevron
    size, ascent = juce_font_size(font_path, 40.0)
    font = ImageFont.truetype(str(font_path), int(round(size)))
    draw = ImageDraw.Draw(picture)
    bx, by, bw, bh = panel.PRESET_BOX
    baseline = by + 1 + (bh - 2 - 40) / 2 + ascent
    draw.text((bx + 6, baseline), SAMPLE_PRESET, font=font, fill=ANTIQUE_WHITE + (255,),
              anchor="ls")
    cx, cy = bx + bw - 30 + 10, by + bh / 2
    draw.line([(cx - 7, cy - 2), (cx, cy + 3), (cx + 7, cy - 2)], fill=(238, 238, 238, 230),
              width=2)

    height = int(math.floor(SCALE_WIDTH * panel.HEIGHT / panel.WIDTH))
    small = picture.convert("RGB").resize((SCALE_WIDTH, height), Image.LANCZOS)
    Path(output).parent.mkdir(parents=True, exist_ok=True)
    small.save(output, format="PNG", compress_level=9, optimize=False)
    return Path(output).stat().st_size
