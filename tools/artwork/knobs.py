"""Knob filmstrips: the skirted PreDrive knob, the small PostGain/Mix knob and the chicken-head
DriveType selector. Angles are measured clockwise from straight up."""

import math

import numpy as np

import canvas
import shading

# The sweep the printed scales on the panel follow.
KNOB_START_DEGREES = -150.0
KNOB_SWEEP_DEGREES = 300.0

# Six selector positions, 30 degrees apart, centred on straight up.
SELECTOR_ANGLES = [-75.0 + 30.0 * k for k in range(6)]

BAKELITE = np.array([0.045, 0.040, 0.038])
CREAM = np.array([0.95, 0.91, 0.80])


def knob_angle(position):
    """Pointer angle for a value position 0..1."""
    return KNOB_START_DEGREES + KNOB_SWEEP_DEGREES * position


def skirted_knob(width, height, cx, cy, scale, pointer_degrees, seed=7):
    """A black fluted knob on a flat skirt with a cream pointer line and a spun aluminium cap.

    Geometry is given for the big knob (skirt radius 112) and scaled."""
    dx, dy, radius, angle = shading.grid(width, height, cx, cy)
    s = scale
    turn = math.radians(pointer_degrees)
    r_skirt = 112 * s
    r_flange_top = 100 * s
    flutes = 24
    flute_phase = angle - turn
    body_radius = (76 - 3.2 * (0.5 + 0.5 * np.cos(flutes * flute_phase))) * s
    r_cap = 58 * s

    # height field: skirt rim, gently sloping flange, fluted body wall, domed top, cap plate
    h = np.zeros_like(radius)
    rim = shading.smoothstep(r_skirt, r_skirt - 5 * s, radius)
    h += rim * 3.0 * s
    h += shading.smoothstep(r_flange_top, 76 * s, radius) * 4.0 * s
    body = shading.smoothstep(body_radius + 1.2 * s, body_radius - 1.8 * s, radius)
    h += body * 26.0 * s
    h += body * (1 - (radius / (80 * s)) ** 2).clip(0) * 3.0 * s
    cap = shading.smoothstep(r_cap + 1.0 * s, r_cap - 1.0 * s, radius)
    h -= cap * 1.6 * s

    # pointer stripe on the flange, drawn as a rotated capsule
    def stripe(ctx):
        inner, outer, half = 78 * s, 110 * s, 4.4 * s
        ctx.translate(cx, cy)
        ctx.rotate(turn)
        ctx.move_to(-half, -inner)
        ctx.line_to(-half, -outer + half)
        ctx.arc(0, -outer + half, half, math.pi, 2 * math.pi)
        ctx.line_to(half, -inner)
        ctx.close_path()

    stripe_mask = shading.mask_from_path(width, height, stripe)

    # engraved index dot near the cap edge, so the cap also shows where it points
    def dot(ctx):
        px, py = canvas.polar(cx, cy, 47 * s, pointer_degrees)
        ctx.arc(px, py, 5.0 * s, 0, 2 * math.pi)

    dot_mask = shading.mask_from_path(width, height, dot)
    h -= dot_mask * 1.2 * s

    # materials
    albedo = np.broadcast_to(BAKELITE, radius.shape + (3,)).copy()
    round_body = shading.disk_mask(width, height, cx, cy, 75 * s)
    body_shadow = canvas.shadow_layer(round_body, int(round(4 * s)), int(round(6 * s)), 6 * s,
                                      0.7)[..., 3]
    flange = 1.0 - body
    albedo *= (1.0 - 0.6 * body_shadow * flange)[..., None]
    rgb, (nx, ny, nz) = shading.lit(h, albedo, ambient=0.55, diffuse=1.4, specular=0.55,
                                    shininess=14.0)
    # a broad sheen on the dome top, fixed to the lamp
    sheen = np.exp(-(((dx + 30 * s) / (40 * s)) ** 2 + ((dy + 34 * s) / (34 * s)) ** 2))
    rgb += (sheen * body * (1 - cap) * 0.10)[..., None]

    aluminium = shading.brushed_disc(radius / s, angle, seed, base=0.66, sheen=0.30)
    cap_rim = shading.smoothstep(r_cap - 3.0 * s, r_cap, radius) * cap
    cap_light = aluminium - 0.18 * cap_rim * (0.5 + 0.5 * (dx + dy) / (radius + 1e-6))
    cap_rgb = np.stack([cap_light * 1.0, cap_light * 0.985, cap_light * 0.95], axis=2)
    cap_rgb *= (1.0 - 0.75 * dot_mask)[..., None]
    rgb = rgb * (1 - cap[..., None]) + cap_rgb * cap[..., None]

    stripe_lit = CREAM * (0.78 + 0.30 * np.clip(nx * shading.LIGHT[0] + ny * shading.LIGHT[1]
                                                 + nz * shading.LIGHT[2], 0, 1))[..., None]
    stripe_cover = stripe_mask * flange
    rgb = rgb * (1 - stripe_cover[..., None]) + stripe_lit * stripe_cover[..., None]

    alpha = shading.disk_mask(width, height, cx, cy, r_skirt)
    knob = shading.rgba_from(rgb, alpha)
    shadow = canvas.shadow_layer(alpha, int(round(5 * s)), int(round(8 * s)), 9 * s, 0.75)
    return canvas.over(knob, shadow)


def chicken_head(width, height, cx, cy, pointer_degrees, seed=11):
    """A chicken-head selector knob on a round fluted base."""
    dx, dy, radius, angle = shading.grid(width, height, cx, cy)
    turn = math.radians(pointer_degrees)
    axis_x, axis_y = math.sin(turn), -math.cos(turn)
    along = dx * axis_x + dy * axis_y
    across = dx * math.cos(turn) + dy * math.sin(turn)

    r_base = 78.0
    flutes = 30
    base_radius = r_base - 2.0 * (0.5 + 0.5 * np.cos(flutes * (angle - turn)))

    def head(ctx):
        tip_r, tip_at = 11.0, 101.0
        tail_r, tail_at = 40.0, -30.0
        ctx.translate(cx, cy)
        ctx.rotate(turn)
        # outer tangents of the tip and tail circles make the tapered head
        distance = tip_at - tail_at
        slope = math.asin((tail_r - tip_r) / distance)
        ctx.arc(0, -tip_at, tip_r, math.pi + slope, 2 * math.pi - slope)
        ctx.arc(0, -tail_at, tail_r, -slope, math.pi + slope)
        ctx.close_path()

    head_mask = shading.mask_from_path(width, height, head)
    base = shading.smoothstep(base_radius + 1.0, base_radius - 2.0, radius)

    h = base * 9.0 + shading.smoothstep(r_base - 2, r_base - 14, radius) * 2.0
    soft_head = canvas.blur(head_mask, 5.0)
    ridge = np.sqrt(np.clip(1.0 - (across / 40.0) ** 2, 0.0, 1.0))
    h += soft_head * (20.0 + 14.0 * ridge)
    h += head_mask * 2.0

    def inlay_path(ctx):
        ctx.translate(cx, cy)
        ctx.rotate(turn)
        half = 3.2
        ctx.move_to(-half, -26)
        ctx.line_to(-half, -97)
        ctx.arc(0, -97, half, math.pi, 2 * math.pi)
        ctx.line_to(half, -26)
        ctx.arc(0, -26, half, 0, math.pi)
        ctx.close_path()

    inlay_mask = shading.mask_from_path(width, height, inlay_path)

    albedo = np.broadcast_to(BAKELITE, radius.shape + (3,)).copy()
    # the round base is a duller moulding than the polished head
    albedo *= (1.0 + 1.3 * (1 - head_mask))[..., None]
    head_shadow = canvas.shadow_layer(head_mask, 5, 8, 6, 0.8)[..., 3]
    albedo *= (1.0 - 0.65 * head_shadow * (1 - head_mask))[..., None]
    rgb, (nx, ny, nz) = shading.lit(h, albedo, ambient=0.55, diffuse=1.5, specular=0.6,
                                    shininess=16.0)
    lambert = np.clip(nx * shading.LIGHT[0] + ny * shading.LIGHT[1] + nz * shading.LIGHT[2], 0, 1)
    inlay_rgb = CREAM * (0.75 + 0.3 * lambert)[..., None]
    rgb = rgb * (1 - inlay_mask[..., None]) + inlay_rgb * inlay_mask[..., None]

    alpha = np.maximum(base, head_mask)
    knob = shading.rgba_from(rgb, alpha)
    shadow = canvas.shadow_layer(alpha, 5, 9, 9, 0.75)
    return canvas.over(knob, shadow)


def strip(frames):
    return np.concatenate(frames, axis=0)


def render_predrive():
    width, height = 330, 287
    frames = [skirted_knob(width, height, width / 2, height / 2, 1.0, knob_angle(f / 76.0))
              for f in range(77)]
    return strip(frames)


def render_small():
    width, height = 90, 87
    frames = []
    for f in range(77):
        position = min(f, 73) / 73.0
        frames.append(skirted_knob(width, height, width / 2, height / 2, 33.0 / 112.0,
                                   knob_angle(position)))
    return strip(frames)


def render_selector():
    width, height = 274, 278
    return strip([chicken_head(width, height, width / 2, height / 2, a) for a in SELECTOR_ANGLES])
