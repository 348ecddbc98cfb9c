"""Small drawing helpers shared by the artwork renderers.

Everything is drawn with cairo into premultiplied ARGB surfaces and converted to numpy arrays of
straight RGBA floats (0..1) for compositing, blurring and writing. Noise comes from seeded numpy
generators, so every run produces the same pixels.
"""

import math
import zlib
from pathlib import Path

import cairo
import numpy as np
from PIL import Image

# Light comes from the upper left, as on a lit studio rack; shadows fall to the lower right.
LIGHT_DIRECTION = (-0.55, -0.83)

PNG_COMPRESS_LEVEL = 9


def new_surface(width, height):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    context = cairo.Context(surface)
    context.set_antialias(cairo.ANTIALIAS_BEST)
    return surface, context


def font_options():
    # Unhinted outlines: the result must not depend on the desktop's hinting settings.
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    return options


def surface_to_rgba(surface):
    """Premultiplied cairo ARGB32 -> straight RGBA float array (h, w, 4)."""
    surface.flush()
    height, width, stride = surface.get_height(), surface.get_width(), surface.get_stride()
    raw = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(height, stride // 4, 4)
    raw = raw[:, :width, :].astype(np.float64) / 255.0
    bgra_alpha = raw[..., 3:4]
    rgb = raw[..., [2, 1, 0]]
    safe = np.where(bgra_alpha > 0, bgra_alpha, 1.0)
    rgb = np.where(bgra_alpha > 0, rgb / safe, 0.0)
    return np.concatenate([np.clip(rgb, 0, 1), bgra_alpha], axis=2)


def rgba_to_surface(rgba):
    """Straight RGBA float array -> premultiplied cairo surface (for drawing pictures with cairo)."""
    height, width = rgba.shape[:2]
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    stride = surface.get_stride()
    premultiplied = np.empty((height, stride // 4, 4), dtype=np.uint8)
    alpha = np.clip(rgba[..., 3], 0, 1)
    for target, source in ((0, 2), (1, 1), (2, 0)):
        premultiplied[:, :width, target] = np.round(np.clip(rgba[..., source], 0, 1) * alpha * 255)
    premultiplied[:, :width, 3] = np.round(alpha * 255)
    buffer = surface.get_data()
    np.frombuffer(buffer, dtype=np.uint8)[:] = premultiplied.reshape(-1)
    surface.mark_dirty()
    return surface


def over(top, bottom):
    """Porter-Duff 'over' of straight RGBA float arrays of equal size."""
    top_alpha = top[..., 3:4]
    bottom_alpha = bottom[..., 3:4]
    out_alpha = top_alpha + bottom_alpha * (1 - top_alpha)
    safe = np.where(out_alpha > 0, out_alpha, 1.0)
    rgb = (top[..., :3] * top_alpha + bottom[..., :3] * bottom_alpha * (1 - top_alpha)) / safe
    return np.concatenate([np.where(out_alpha > 0, rgb, 0.0), out_alpha], axis=2)


def paste_over(base, picture, x, y):
    """Composites picture over base (both straight RGBA floats) with its top-left at (x, y)."""
    height, width = picture.shape[:2]
    region = base[y:y + height, x:x + width]
    base[y:y + height, x:x + width] = over(picture[: region.shape[0], : region.shape[1]], region)


def box_blur_1d(values, radius, axis):
    if radius <= 0:
        return values
    pad = [(0, 0)] * values.ndim
    pad[axis] = (radius + 1, radius)
    padded = np.pad(values, pad, mode="edge")
    summed = np.cumsum(padded, axis=axis)
    upper = np.take(summed, np.arange(2 * radius + 1, summed.shape[axis]), axis=axis)
    lower = np.take(summed, np.arange(0, summed.shape[axis] - 2 * radius - 1), axis=axis)
    return (upper - lower) / (2 * radius + 1)


def blur(values, radius, axes=(0, 1)):
    """Approximately Gaussian blur: three box passes per axis."""
    box = max(1, int(round(radius / 1.7)))
    out = values
    for axis in axes:
        for _ in range(3):
            out = box_blur_1d(out, box, axis)
    return out


def shadow_layer(alpha_mask, dx, dy, radius, strength, colour=(0.0, 0.0, 0.0)):
    """A soft shadow from a shape's alpha, offset by (dx, dy)."""
    shifted = np.zeros_like(alpha_mask)
    height, width = alpha_mask.shape
    ys = slice(max(0, dy), min(height, height + dy))
    yd = slice(max(0, -dy), min(height, height - dy))
    xs = slice(max(0, dx), min(width, width + dx))
    xd = slice(max(0, -dx), min(width, width - dx))
    shifted[ys, xs] = alpha_mask[yd, xd]
    soft = np.clip(blur(shifted, radius) * strength, 0, 1)
    layer = np.zeros(alpha_mask.shape + (4,))
    layer[..., 0], layer[..., 1], layer[..., 2] = colour
    layer[..., 3] = soft
    return layer


def noise(shape, seed, scale=1.0):
    return np.random.default_rng(seed).standard_normal(shape) * scale


def to_bytes(rgba, with_alpha):
    clipped = np.clip(rgba, 0, 1)
    if not with_alpha:
        clipped = clipped[..., :3]
    return np.round(clipped * 255).astype(np.uint8)


def write_png(path, rgba, with_alpha):
    """Writes 8-bit RGBA or RGB, not interlaced, with fixed compression and no ancillary chunks."""
    data = to_bytes(rgba, with_alpha)
    image = Image.fromarray(data, "RGBA" if with_alpha else "RGB")
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    image.save(path, format="PNG", compress_level=PNG_COMPRESS_LEVEL, optimize=False)
    return Path(path).stat().st_size


def crc_of(path):
    return zlib.crc32(Path(path).read_bytes())


# ---------------------------------------------------------------------------------------------
# Geometry and text


def polar(cx, cy, radius, angle_degrees):
    """Point at angle measured clockwise from straight up."""
    angle = math.radians(angle_degrees)
    return cx + radius * math.sin(angle), cy - radius * math.cos(angle)


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def set_font(ctx, family, size, bold=False, italic=False):
    ctx.select_font_face(
        family,
        cairo.FONT_SLANT_ITALIC if italic else cairo.FONT_SLANT_NORMAL,
        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL,
    )
    ctx.set_font_size(size)
    ctx.set_font_options(font_options())


def text_path(ctx, text, x, y, align="centre", tracking=0.0, baseline=True):
    """Adds text outlines to the current path; x is the centre/left/right, y the baseline
    (or the vertical centre of the capitals when baseline is False)."""
    widths = [ctx.text_extents(ch).x_advance for ch in text]
    total = sum(widths) + tracking * max(0, len(text) - 1)
    if align == "centre":
        start = x - total / 2
    elif align == "right":
        start = x - total
    else:
        start = x
    if not baseline:
        cap = ctx.text_extents("H").height
        y = y + cap / 2
    pen = start
    for ch, width in zip(text, widths):
        ctx.move_to(pen, y)
        ctx.text_path(ch)
        pen += width + tracking
    return start, total


def colour(hex_text, alpha=1.0):
    hex_text = hex_text.lstrip("#")
    return tuple(int(hex_text[i:i + 2], 16) / 255.0 for i in (0, 2, 4)) + (alpha,)
