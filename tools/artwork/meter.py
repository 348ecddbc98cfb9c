"""The gain-reduction meter filmstrip: 77 frames of a lamp-lit needle dial.

Frame f shows the needle at (f - 76) / 3 dB, the angle linear in f. The editor shows only the left
531 of the 539 source columns stretched to 539, so the dial is drawn in display space and squeezed
by 531/539 horizontally here; on screen it comes out round again.
"""

import math

import cairo
import numpy as np

import canvas
import shading

FRAME_WIDTH, FRAME_HEIGHT = 539, 261
FRAMES = 77
SHOWN_COLUMNS = 531
SQUEEZE = SHOWN_COLUMNS / FRAME_WIDTH

PIVOT = (269.5, 332.0)
SCALE_RADIUS = 226.0
ANGLE_AT_FRAME_0 = -47.0
ANGLE_AT_FRAME_76 = 47.0
HOOD_RADIUS = 108.0

LABEL_FONT = "Nimbus Sans Narrow"
INK = canvas.colour("#1d1813")
RED_INK = canvas.colour("#b3261a")


def frame_for_db(db):
    return 76 + 3 * db


def needle_angle(frame):
    return ANGLE_AT_FRAME_0 + (ANGLE_AT_FRAME_76 - ANGLE_AT_FRAME_0) * frame / 76.0


def db_angle(db):
    return needle_angle(frame_for_db(db))


def display_context(width=FRAME_WIDTH, height=FRAME_HEIGHT):
    surface, ctx = canvas.new_surface(width, height)
    ctx.scale(SQUEEZE, 1.0)
    return surface, ctx


def _arc(ctx, radius, from_deg, to_deg):
    cx, cy = PIVOT
    # cairo angles run clockwise from +x; ours clockwise from up
    ctx.arc(cx, cy, radius, math.radians(from_deg - 90), math.radians(to_deg - 90))


def _face_colour():
    """Warm backlit card: brightest low in the middle where the lamp sits."""
    width = int(math.ceil(FRAME_WIDTH / SQUEEZE)) + 2
    xs = (np.arange(FRAME_WIDTH) + 0.5) / SQUEEZE
    ys = np.arange(FRAME_HEIGHT) + 0.5
    dx, dy = np.meshgrid(xs - 269.5, ys - 230.0)
    glow = np.exp(-((dx / 330.0) ** 2 + (dy / 260.0) ** 2))
    centre = np.array(canvas.colour("#fbeec6")[:3])
    edge = np.array(canvas.colour("#cfa862")[:3])
    rgb = edge + (centre - edge) * glow[..., None]
    # the bezel lip shades the top and the sides of the card a little
    top = np.clip(1 - ys / 26.0, 0, 1) ** 2
    side = np.clip(1 - np.minimum(xs, FRAME_WIDTH / SQUEEZE - xs) / 22.0, 0, 1) ** 2
    shade = 1 - 0.35 * np.maximum(top[:, None], side[None, :])
    del width
    return rgb * shade[..., None]


def _scale_layer():
    surface, ctx = display_context()
    cx, cy = PIVOT
    ctx.set_source_rgba(*INK)
    # main arc and the thick band marking heavy reduction
    ctx.set_line_width(2.4)
    _arc(ctx, SCALE_RADIUS, db_angle(-25) - 0.3, db_angle(0) + 0.3)
    ctx.stroke()
    ctx.set_source_rgba(*RED_INK)
    ctx.set_line_width(7.0)
    _arc(ctx, SCALE_RADIUS - 5.0, db_angle(-25), db_angle(-20))
    ctx.stroke()
    ctx.set_source_rgba(*INK)
    ctx.set_line_width(3.0)
    _arc(ctx, SCALE_RADIUS - 4.5, db_angle(-20), db_angle(0))
    ctx.stroke()

    for db in range(-25, 1):
        major = db % 5 == 0
        angle = db_angle(db)
        inner = SCALE_RADIUS
        outer = SCALE_RADIUS + (22.0 if major else 11.0)
        x0, y0 = canvas.polar(cx, cy, inner, angle)
        x1, y1 = canvas.polar(cx, cy, outer, angle)
        ctx.set_source_rgba(*(RED_INK if db <= -20 and db < -20 else INK))
        ctx.set_line_width(3.2 if major else 1.7)
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.stroke()
    # half-dB marks keep the needle readable between whole decibels
    for half in range(-49, 0, 2):
        angle = db_angle(half / 2.0)
        x0, y0 = canvas.polar(cx, cy, SCALE_RADIUS, angle)
        x1, y1 = canvas.polar(cx, cy, SCALE_RADIUS + 6.0, angle)
        ctx.set_source_rgba(*INK)
        ctx.set_line_width(1.1)
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.stroke()

    canvas.set_font(ctx, LABEL_FONT, 27, bold=True)
    for db in (-25, -20, -15, -10, -5, 0):
        angle = db_angle(db)
        x, y = canvas.polar(cx, cy, SCALE_RADIUS + 40.0, angle)
        label = "0" if db == 0 else "\u2212%d" % (-db)
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(math.radians(angle) * 0.55)
        ctx.new_path()
        # centre the digits on the tick; the minus sign hangs to the left
        digits = "%d" % abs(db)
        digits_width = ctx.text_extents(digits).x_advance
        full_width = ctx.text_extents(label).x_advance
        offset = full_width - digits_width
        canvas.text_path(ctx, label, offset / 2.0 * -1.0 + 0.0, 0.0, align="centre",
                         baseline=False)
        ctx.set_source_rgba(*(RED_INK if db == -25 else INK))
        ctx.fill()
        ctx.restore()

    canvas.set_font(ctx, LABEL_FONT, 30, bold=True)
    canvas.text_path(ctx, "dB", cx, 168, align="centre")
    ctx.set_source_rgba(*INK)
    ctx.fill()
    canvas.set_font(ctx, LABEL_FONT, 16, bold=True)
    canvas.text_path(ctx, "GAIN REDUCTION", cx, 200, align="centre", tracking=3.0)
    ctx.fill()
    return canvas.surface_to_rgba(surface)


def _hood_layer():
    """The dark cover over the needle pivot at the bottom of the window."""
    surface, ctx = display_context()
    cx, cy = PIVOT
    ctx.arc(cx, cy, HOOD_RADIUS, 0, 2 * math.pi)
    gradient = cairo.LinearGradient(0, cy - HOOD_RADIUS, 0, cy)
    gradient.add_color_stop_rgba(0.0, 0.23, 0.21, 0.19, 1)
    gradient.add_color_stop_rgba(0.25, 0.10, 0.09, 0.085, 1)
    gradient.add_color_stop_rgba(1.0, 0.05, 0.045, 0.04, 1)
    ctx.set_source(gradient)
    ctx.fill()
    ctx.set_line_width(1.5)
    ctx.arc(cx, cy, HOOD_RADIUS - 1.0, math.radians(-170), math.radians(-10))
    ctx.set_source_rgba(0.55, 0.50, 0.44, 0.7)
    ctx.stroke()
    canvas.set_font(ctx, "C059", 17, bold=True, italic=True)
    canvas.text_path(ctx, "Corvalen", cx, 251, align="centre", tracking=0.6)
    ctx.set_source_rgba(0.80, 0.74, 0.62, 0.85)
    ctx.fill()
    hood = canvas.surface_to_rgba(surface)
    shadow = canvas.shadow_layer(hood[..., 3], 0, -3, 6, 0.45)
    return hood, shadow


def _needle_layer(frame):
    surface, ctx = display_context()
    cx, cy = PIVOT
    angle = needle_angle(frame)
    ctx.translate(cx, cy)
    ctx.rotate(math.radians(angle))
    tip = SCALE_RADIUS + 16.0
    ctx.move_to(-2.2, -60)
    ctx.line_to(-0.7, -tip)
    ctx.line_to(0.7, -tip)
    ctx.line_to(2.2, -60)
    ctx.close_path()
    ctx.set_source_rgba(0.07, 0.05, 0.04, 1)
    ctx.fill()
    return canvas.surface_to_rgba(surface)


def _glass_layer():
    surface, ctx = canvas.new_surface(FRAME_WIDTH, FRAME_HEIGHT)
    gradient = cairo.LinearGradient(0, 0, FRAME_WIDTH * 0.6, FRAME_HEIGHT)
    gradient.add_color_stop_rgba(0.0, 1, 1, 1, 0.16)
    gradient.add_color_stop_rgba(0.42, 1, 1, 1, 0.05)
    gradient.add_color_stop_rgba(0.43, 1, 1, 1, 0.0)
    gradient.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    ctx.rectangle(0, 0, FRAME_WIDTH, FRAME_HEIGHT)
    ctx.set_source(gradient)
    ctx.fill()
    return canvas.surface_to_rgba(surface)


def render_frames():
    face = np.concatenate([_face_colour(), np.ones((FRAME_HEIGHT, FRAME_WIDTH, 1))], axis=2)
    face = canvas.over(_scale_layer(), face)
    hood, hood_shadow = _hood_layer()
    glass = _glass_layer()
    frames = []
    for frame in range(FRAMES):
        needle = _needle_layer(frame)
        shadow = canvas.shadow_layer(needle[..., 3], 5, 6, 2.5, 0.30)
        picture = canvas.over(shadow, face)
        picture = canvas.over(needle, picture)
        picture = canvas.over(hood_shadow, picture)
        picture = canvas.over(hood, picture)
        picture = canvas.over(glass, picture)
        frames.append(picture)
    return np.concatenate(frames, axis=0)


def frame_for_meter_value(db):
    """The frame the editor's meter shows for a smoothed reading in dB (single precision)."""
    value = np.float32(db)
    t = min(np.float32(1.0), max(np.float32(0.0), value + np.float32(20.0)) / np.float32(20.0))
    n = int((np.float32(1.0) - np.float32(t)) * np.float32(60.0))
    return 76 - n
