#!/usr/bin/python3
"""Builds resources/basic_sans_serif_7.ttf: a renamed Latin subset of Liberation Sans Regular.

The preset names are typed by users, so the subset keeps printable ASCII, Latin-1 and the rest of
the Windows-1252 repertoire (curly quotes, dashes, ellipsis, euro ...). The OFL forbids a modified
copy to carry the reserved names "Liberation" and "Arimo", so every naming record is rewritten.
"""

import io
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_FONT = Path("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")
FAMILY = "Basic Sans Serif 7"
STYLE = "Regular"
POSTSCRIPT_NAME = "BasicSansSerif7-Regular"

# Windows-1252 beyond ASCII/Latin-1, plus a few marks people paste from word processors.
EXTRA_CODEPOINTS = [
    0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E, 0x0192, 0x02C6, 0x02DC,
    0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2018, 0x2019, 0x201A, 0x201C,
    0x201D, 0x201E, 0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2032, 0x2033, 0x2039,
    0x203A, 0x20AC, 0x2122, 0x2212,
]


def wanted_codepoints():
    return list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + EXTRA_CODEPOINTS


def rename(font):
    """Replaces every name record that carries the original family name."""
    name_table = font["name"]
    version = name_table.getDebugName(5) or "Version 1.0"
    copyright_text = name_table.getDebugName(0)
    records = {
        0: copyright_text + "\nModified 2026 for KRS6X (subset and renamed).",
        1: FAMILY,
        2: STYLE,
        3: f"{FAMILY} {STYLE}; {version}",
        4: f"{FAMILY} {STYLE}" if STYLE != "Regular" else FAMILY,
        5: version,
        6: POSTSCRIPT_NAME,
        13: "Licensed under the SIL Open Font License, Version 1.1",
        14: "http://scripts.sil.org/OFL",
    }
    kept_ids = {8, 9, 11, 12}  # maker and designer credits stay with the outlines
    name_table.names = [n for n in name_table.names if n.nameID in kept_ids]
    for name_id, text in records.items():
        name_table.setName(text, name_id, 3, 1, 0x409)
        name_table.setName(text, name_id, 1, 0, 0)
    font["post"].formatType = 2.0


def build(output_path):
    options = subset.Options()
    options.layout_features = ["kern", "liga"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.legacy_kern = True
    options.hinting = False
    options.drop_tables += ["FFTM", "DSIG"]
    font = TTFont(str(SOURCE_FONT), recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted_codepoints())
    subsetter.subset(font)
    rename(font)
    buffer = io.BytesIO()
    font.save(buffer)
    Path(output_path).write_bytes(buffer.getvalue())
    return len(buffer.getvalue())


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "resources/basic_sans_serif_7.ttf"
    print(target, build(target), "bytes")
