"""Height-map lighting: shapes get a height field, the light gives them their relief.

The light stays fixed while knobs turn, so highlights stay put and only the shape moves, as on a
real panel.
"""

import math

import cairo
import numpy as np

LIGHT = np.array([-0.42, -0.62, 0.66])
LIGHT = LIGHT / np.linalg.norm(LIGHT)
HALF_VECTOR = (LIGHT + np.array([0.0, 0.0, 1.0])) / np.linalg.norm(LIGHT + np.array([0.0, 0.0, 1.0]))


def grid(width, height, cx, cy):
    xs = np.arange(width) + 0.5 - cx
    ys = np.arange(height) + 0.5 - cy
    dx, dy = np.meshgrid(xs, ys)
    radius = np.hypot(dx, dy)
    # angle clockwise from straight up, in radians
    angle = np.arctan2(dx, -dy)
    return dx, dy, radius, angle


def mask_from_path(width, height, draw):
    """Coverage (0..1) of whatever path draw(ctx) builds, antialiased by cairo."""
    surface = cairo.ImageSurface(cairo.FORMAT_A8, width, height)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    draw(ctx)
    ctx.fill()
    surface.flush()
    stride = surface.get_stride()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(height, stride)
    return data[:, :width].astype(np.float64) / 255.0


def disk_mask(width, height, cx, cy, radius):
    return mask_from_path(width, height, lambda ctx: ctx.arc(cx, cy, radius, 0, 2 * math.pi))


def smoothstep(edge0, edge1, values):
    t = np.clip((values - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def normals(height_map, strength=1.0):
    gy, gx = np.gradient(height_map * strength)
    nx, ny, nz = -gx, -gy, np.ones_like(gx)
    length = np.sqrt(nx * nx + ny * ny + nz * nz)
    return nx / length, ny / length, nz / length


def lit(height_map, albedo, ambient=0.35, diffuse=0.75, specular=0.0, shininess=20.0,
        strength=1.0, spec_colour=(1.0, 1.0, 1.0)):
    """Blinn-Phong shading of a height map; albedo is an (h, w, 3) array or an RGB triple."""
    nx, ny, nz = normals(height_map, strength)
    lambert = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0.0, 1.0)
    half = np.clip(nx * HALF_VECTOR[0] + ny * HALF_VECTOR[1] + nz * HALF_VECTOR[2], 0.0, 1.0)
    highlight = half ** shininess * specular
    albedo = np.broadcast_to(np.asarray(albedo, dtype=np.float64), height_map.shape + (3,))
    rgb = albedo * (ambient + diffuse * lambert)[..., None]
    rgb = rgb + highlight[..., None] * np.asarray(spec_colour)
    return np.clip(rgb, 0.0, 1.0), (nx, ny, nz)


def brushed_disc(radius, angle, seed, base=0.70, sheen=0.20):
    """Concentric brushing with the fixed twin highlight that spun aluminium shows under a lamp."""
    rng = np.random.default_rng(seed)
    rings = rng.standard_normal(4096)
    rings = np.convolve(rings, np.ones(3) / 3.0, mode="same")
    index = np.clip((radius * 8).astype(int), 0, rings.size - 1)
    grain = rings[index] * 0.025
    light_angle = math.atan2(LIGHT[0], -LIGHT[1])
    lobes = np.cos(angle - light_angle - math.pi / 2) ** 2
    lobes = lobes ** 3
    value = base + sheen * (lobes - 0.35) + grain
    return np.clip(value, 0.0, 1.0)


def rgba_from(rgb, alpha):
    return np.concatenate([np.clip(rgb, 0, 1), np.clip(alpha, 0, 1)[..., None]], axis=2)
