#!/usr/bin/python3
"""Checks the committed artwork: every PNG's size, colour type, bit depth and interlace flag,
and the font's family and style names. Reads the PNG headers itself, so it needs no imaging
library; the font check uses fontTools.

Usage: /usr/bin/python3 tools/artwork/check_assets.py [resources-dir]
Exit status 0 when everything matches, 1 otherwise (each problem is printed).
"""

import struct
import sys
import zlib
from pathlib import Path

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
COLOUR_TYPES = {2: "RGB", 6: "RGBA"}

# file name -> (width, height, mode)
EXPECTED_IMAGES = {
    "Delete_60x60.png": (60, 120, "RGBA"),
    "LeftPreset_60x60.png": (60, 120, "RGBA"),
    "RightPreset_60x60.png": (60, 120, "RGBA"),
    "Save_60x60.png": (60, 120, "RGBA"),
    "bulb_on_off_113x104.png": (113, 208, "RGBA"),
    "knob1_330x287x77.png": (330, 22099, "RGBA"),
    "knob2_274x278x6.png": (274, 1668, "RGBA"),
    "knob3_90x87x77.png": (90, 6699, "RGBA"),
    "switch_off_on_111x139.png": (111, 278, "RGBA"),
    "VU_Meter_krs_539x261x77.png": (539, 20097, "RGB"),
    "back_krs1_2043x662.png": (2043, 800, "RGB"),
}
FONT_FILE = "basic_sans_serif_7.ttf"
FONT_FAMILY = "Basic Sans Serif 7"
FONT_STYLE = "Regular"


def png_header(path):
    """Returns (width, height, bit depth, colour type, interlace) from the IHDR chunk."""
    data = Path(path).read_bytes()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG file")
    length, kind = struct.unpack(">I4s", data[8:16])
    if kind != b"IHDR" or length != 13:
        raise ValueError("first chunk is not IHDR")
    body = data[16:29]
    (crc,) = struct.unpack(">I", data[29:33])
    if zlib.crc32(kind + body) != crc:
        raise ValueError("IHDR checksum mismatch")
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
    return width, height, depth, colour_type, interlace


def check_image(path, width, height, mode):
    problems = []
    try:
        got_w, got_h, depth, colour_type, interlace = png_header(path)
    except (OSError, ValueError) as error:
        return [f"{path.name}: {error}"]
    if (got_w, got_h) != (width, height):
        problems.append(f"{path.name}: {got_w} x {got_h}, expected {width} x {height}")
    got_mode = COLOUR_TYPES.get(colour_type, f"colour type {colour_type}")
    if got_mode != mode:
        problems.append(f"{path.name}: {got_mode}, expected {mode}")
    if depth != 8:
        problems.append(f"{path.name}: {depth} bits per channel, expected 8")
    if interlace != 0:
        problems.append(f"{path.name}: interlaced")
    return problems


def check_font(path):
    from fontTools.ttLib import TTFont

    try:
        font = TTFont(str(path))
    except Exception as error:  # fontTools raises many kinds for a damaged file
        return [f"{path.name}: cannot be read ({error})"]
    problems = []
    if "glyf" not in font:
        problems.append(f"{path.name}: not a TrueType-outline font")
    names = font["name"]
    for name_id, expected in ((1, FONT_FAMILY), (2, FONT_STYLE)):
        records = [n for n in names.names if n.nameID == name_id]
        if not records:
            problems.append(f"{path.name}: no name record {name_id}")
        for record in records:
            if record.toUnicode() != expected:
                problems.append(f"{path.name}: name {name_id} is {record.toUnicode()!r}, "
                                f"expected {expected!r}")
    for record in names.names:
        text = record.toUnicode()
        if record.nameID != 0 and ("Liberation" in text or "Arimo" in text):
            problems.append(f"{path.name}: name {record.nameID} still carries a reserved name")
    cmap = font.getBestCmap()
    missing = [c for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x2013, 0x2014,
               0x2018, 0x2019, 0x201C, 0x201D, 0x2026] if c not in cmap]
    if missing:
        problems.append(f"{path.name}: no glyph for {', '.join('U+%04X' % c for c in missing)}")
    return problems


def main():
    here = Path(__file__).resolve().parent
    resources = Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent.parent / "resources"
    problems = []
    for name, (width, height, mode) in EXPECTED_IMAGES.items():
        path = resources / name
        if not path.is_file():
            problems.append(f"{name}: missing")
            continue
        problems += check_image(path, width, height, mode)
    font_path = resources / FONT_FILE
    if font_path.is_file():
        problems += check_font(font_path)
    else:
        problems.append(f"{FONT_FILE}: missing")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{len(EXPECTED_IMAGES)} images and the font look right")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
