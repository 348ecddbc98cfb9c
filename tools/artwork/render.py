#!/usr/bin/python3
"""Renders the editor's artwork into resources/ and the panel picture into docs/.

Usage: /usr/bin/python3 tools/artwork/render.py [--only NAME ...] [--root DIR]
Reruns give identical bytes: all noise is seeded and the PNG writer adds no timestamps.
"""

import argparse
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import build_font  # noqa: E402
import canvas  # noqa: E402
import composite  # noqa: E402
import knobs  # noqa: E402
import meter  # noqa: E402
import panel  # noqa: E402
import widgets  # noqa: E402

# file name -> (renderer, has alpha)
IMAGES = {
    "back_krs1_2043x662.png": (panel.render, False),
    "knob1_330x287x77.png": (knobs.render_predrive, True),
    "knob2_274x278x6.png": (knobs.render_selector, True),
    "knob3_90x87x77.png": (knobs.render_small, True),
    "VU_Meter_krs_539x261x77.png": (meter.render_frames, False),
    "bulb_on_off_113x104.png": (widgets.lamp_strip, True),
    "switch_off_on_111x139.png": (widgets.switch_strip, True),
    "Save_60x60.png": (lambda: widgets.button_strip("save"), True),
    "Delete_60x60.png": (lambda: widgets.button_strip("delete"), True),
    "LeftPreset_60x60.png": (lambda: widgets.button_strip("previous"), True),
    "RightPreset_60x60.png": (lambda: widgets.button_strip("next"), True),
}
FONT_FILE = "basic_sans_serif_7.ttf"
PANEL_PICTURE = "docs/panel.png"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(HERE.parent.parent),
                        help="repository root (default: the one holding this script)")
    parser.add_argument("--only", nargs="*", default=None,
                        help="render only these files (names as in resources/, or 'panel')")
    args = parser.parse_args()
    root = Path(args.root)
    resources = root / "resources"
    wanted = set(args.only) if args.only else None
    started = time.monotonic()

    def selected(name):
        return wanted is None or name in wanted

    for name, (renderer, with_alpha) in IMAGES.items():
        if not selected(name):
            continue
        t0 = time.monotonic()
        size = canvas.write_png(resources / name, renderer(), with_alpha)
        print(f"{name:32s} {size:>10d} bytes  {time.monotonic() - t0:6.1f} s", flush=True)
    if selected(FONT_FILE):
        size = build_font.build(resources / FONT_FILE)
        print(f"{FONT_FILE:32s} {size:>10d} bytes", flush=True)
    if selected("panel"):
        t0 = time.monotonic()
        size = composite.write(resources, resources / FONT_FILE, root / PANEL_PICTURE)
        print(f"{PANEL_PICTURE:32s} {size:>10d} bytes  {time.monotonic() - t0:6.1f} s")
    print(f"total {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
