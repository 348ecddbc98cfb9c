"""Two-state strips: the four preset buttons, the pilot lamp and the toggle switch."""

import math

import cairo
import numpy as np

import canvas
import shading

GLYPH_UP = canvas.colour("#8f8a80")
GLYPH_DOWN = canvas.colour("#fbf1da")
GLOW = canvas.colour("#ffc56a")


# ---------------------------------------------------------------------------------------------
# Preset buttons: a printed glyph on the dark control plate; pressed, it lights up warm.


def _floppy(ctx):
    x, y, size = 15.0, 15.0, 30.0
    cut = 7.0
    ctx.move_to(x + 3, y)
    ctx.line_to(x + size - cut, y)
    ctx.line_to(x + size, y + cut)
    ctx.line_to(x + size, y + size - 3)
    ctx.arc(x + size - 3, y + size - 3, 3, 0, math.pi / 2)
    ctx.line_to(x + 3, y + size)
    ctx.arc(x + 3, y + size - 3, 3, math.pi / 2, math.pi)
    ctx.line_to(x, y + 3)
    ctx.arc(x + 3, y + 3, 3, math.pi, 1.5 * math.pi)
    ctx.close_path()
    # shutter window and label, cut out of the disk
    canvas.rounded_rect(ctx, x + 7, y + 3, 13, 8, 1.5)
    canvas.rounded_rect(ctx, x + 5, y + 16, 20, 11, 1.5)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    # shutter slot inside the window
    ctx.rectangle(x + 15.5, y + 4.5, 3, 5)
    ctx.fill()


def _bin(ctx):
    # lid and handle
    canvas.rounded_rect(ctx, 16, 16, 28, 4, 1.5)
    ctx.fill()
    canvas.rounded_rect(ctx, 25, 12.5, 10, 5, 1.5)
    canvas.rounded_rect(ctx, 27, 14.5, 6, 3, 0.8)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()
    # body with three slots
    ctx.move_to(18.5, 22)
    ctx.line_to(41.5, 22)
    ctx.line_to(39.5, 45)
    ctx.arc(37.5, 45, 2, 0, math.pi / 2)
    ctx.line_to(22.5, 47)
    ctx.arc(22.5, 45, 2, math.pi / 2, math.pi)
    ctx.close_path()
    for slot_x in (24.0, 29.0, 34.0):
        canvas.rounded_rect(ctx, slot_x, 25.5, 2.2, 17.5, 1.1)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)


def _arrow(pointing_left):
    def draw(ctx):
        # glyphs keep clear of the 13 columns where the two buttons overlap
        if pointing_left:
            tip, back = 15.0, 40.0
        else:
            tip, back = 45.0, 20.0
        ctx.move_to(tip, 30.0)
        ctx.line_to(back, 16.0)
        ctx.line_to(back, 44.0)
        ctx.close_path()
        ctx.fill()

    return draw


def _glyph_picture(draw, pressed):
    surface, ctx = canvas.new_surface(60, 60)
    ctx.set_source_rgba(1, 1, 1, 1)
    draw(ctx)
    glyph_alpha = canvas.surface_to_rgba(surface)[..., 3]
    tint = GLYPH_DOWN if pressed else GLYPH_UP
    glyph = np.zeros((60, 60, 4))
    glyph[..., :3] = tint[:3]
    # a soft vertical gradient reads as a slightly domed print
    ramp = np.linspace(1.06, 0.90, 60)[:, None, None]
    glyph[..., :3] = np.clip(glyph[..., :3] * ramp, 0, 1)
    glyph[..., 3] = glyph_alpha
    if pressed:
        halo = canvas.shadow_layer(glyph_alpha, 0, 0, 5.0, 0.85, GLOW[:3])
        glyph = canvas.over(glyph, halo)
    else:
        drop = canvas.shadow_layer(glyph_alpha, 1, 2, 1.5, 0.8)
        glyph = canvas.over(glyph, drop)
    return glyph


def button_strip(kind):
    draw = {
        "save": _floppy,
        "delete": _bin,
        "previous": _arrow(True),
        "next": _arrow(False),
    }[kind]
    return np.concatenate([_glyph_picture(draw, False), _glyph_picture(draw, True)], axis=0)


# ---------------------------------------------------------------------------------------------
# Pilot lamp: a faceted red jewel in a chrome bezel.


def _lamp(lit):
    width, height = 113, 104
    cx, cy = width / 2, height / 2
    dx, dy, radius, angle = shading.grid(width, height, cx, cy)
    bezel_outer, bezel_inner, jewel_r = 37.0, 27.0, 25.5

    # chrome bezel: a rounded ring with a knurled outer edge
    ring_profile = np.clip(1 - ((radius - (bezel_outer + bezel_inner) / 2)
                                / ((bezel_outer - bezel_inner) / 2)) ** 2, 0, 1)
    knurl = 0.5 + 0.5 * np.cos(36 * angle)
    ring_h = np.sqrt(ring_profile) * 9.0 + knurl * shading.smoothstep(31, 36, radius) * 1.2
    ring_rgb, (nx, ny, nz) = shading.lit(ring_h, (0.62, 0.62, 0.64), ambient=0.45, diffuse=0.7,
                                         specular=1.0, shininess=30.0)
    # mirror-like: a sky/floor reflection driven by the normal's vertical tilt
    env = np.clip(0.55 - 0.9 * ny, 0, 1)
    ring_rgb = np.clip(ring_rgb * 0.55 + env[..., None] * 0.5, 0, 1)
    ring_cover = shading.disk_mask(width, height, cx, cy, bezel_outer) * (
        1 - shading.disk_mask(width, height, cx, cy, bezel_inner))

    # the jewel: twelve facets around a flat table
    facet = np.cos(12 * angle)
    dome = np.sqrt(np.clip(1 - (radius / jewel_r) ** 2, 0, 1))
    jewel_cover = shading.disk_mask(width, height, cx, cy, bezel_inner)
    if lit:
        hot = np.array(canvas.colour("#fff1c2")[:3])
        warm = np.array(canvas.colour("#ff8a2a")[:3])
        deep = np.array(canvas.colour("#c8260e")[:3])
        t = np.clip(radius / jewel_r, 0, 1)
        rgb = np.where(t[..., None] < 0.45,
                       hot + (warm - hot) * (t / 0.45)[..., None],
                       warm + (deep - warm) * ((t - 0.45) / 0.55).clip(0, 1)[..., None])
        rgb = rgb * (0.90 + 0.10 * facet * shading.smoothstep(8, 14, radius))[..., None]
    else:
        base = np.array(canvas.colour("#5e1710")[:3])
        dark = np.array(canvas.colour("#230806")[:3])
        rgb = dark + (base - dark) * dome[..., None]
        rgb = rgb * (0.85 + 0.15 * facet * shading.smoothstep(8, 14, radius))[..., None]
    # a window reflection on the glass
    spot = np.exp(-(((dx + 8) / 6.5) ** 2 + ((dy + 10) / 4.5) ** 2))
    rgb = np.clip(rgb + spot[..., None] * (0.35 if lit else 0.55), 0, 1)

    picture = np.zeros((height, width, 4))
    if lit:
        glow_alpha = np.clip(np.exp(-((radius - 18) / 20.0) ** 2) * 0.65, 0, 1) * (radius > 18)
        glow_alpha = np.maximum(glow_alpha, 0)
        glow = np.zeros((height, width, 4))
        glow[..., :3] = canvas.colour("#ff7a24")[:3]
        glow[..., 3] = glow_alpha * shading.smoothstep(52, 40, radius)
        picture = canvas.over(glow, picture)
    shadow = canvas.shadow_layer(shading.disk_mask(width, height, cx, cy, bezel_outer),
                                 3, 5, 5, 0.7)
    picture = canvas.over(shadow, picture)
    picture = canvas.over(shading.rgba_from(ring_rgb, ring_cover), picture)
    picture = canvas.over(shading.rgba_from(rgb, jewel_cover), picture)
    return picture


def lamp_strip():
    return np.concatenate([_lamp(False), _lamp(True)], axis=0)


# ---------------------------------------------------------------------------------------------
# Toggle switch: a chrome bat lever in a hex nut on a round escutcheon.


def _switch(on):
    width, height = 111, 139
    cx, cy = width / 2, height / 2
    dx, dy, radius, angle = shading.grid(width, height, cx, cy)

    plate_r = 31.0
    plate_h = shading.smoothstep(plate_r, plate_r - 4, radius) * 4.0
    plate_rgb, _ = shading.lit(plate_h, (0.70, 0.70, 0.72), ambient=0.5, diffuse=0.6,
                               specular=0.8, shininess=25)
    brushed = shading.brushed_disc(radius, angle, 5, base=0.70, sheen=0.22)
    plate_rgb = np.clip(plate_rgb * 0.5 + brushed[..., None] * 0.55, 0, 1)
    plate_cover = shading.disk_mask(width, height, cx, cy, plate_r)

    def hexagon(ctx):
        for k in range(6):
            x, y = canvas.polar(cx, cy, 18.0, 30 + 60 * k)
            (ctx.move_to if k == 0 else ctx.line_to)(x, y)
        ctx.close_path()

    nut_cover = shading.mask_from_path(width, height, hexagon)
    nut_h = canvas.blur(nut_cover, 2.5) * 6.0
    nut_rgb, (nx, ny, nz) = shading.lit(nut_h, (0.78, 0.78, 0.80), ambient=0.45, diffuse=0.65,
                                        specular=1.0, shininess=30)
    env = np.clip(0.55 - 0.8 * ny - 0.3 * nx, 0, 1)
    nut_rgb = np.clip(nut_rgb * 0.6 + env[..., None] * 0.4, 0, 1)
    bore = shading.disk_mask(width, height, cx, cy, 8.0)
    nut_rgb = nut_rgb * (1 - 0.8 * bore[..., None])

    # the bat lever, foreshortened: it leans towards the top (on) or the bottom (off)
    direction = -1.0 if on else 1.0
    length = 50.0
    base_half, tip_half = 4.5, 7.5
    tip_y = cy + direction * length
    along = np.clip((dy * direction) / length, 0, 1)  # 0 at the bushing, 1 at the tip

    def lever(ctx):
        ctx.move_to(cx - base_half, cy)
        ctx.line_to(cx - tip_half, tip_y)
        # round end, bulging away from the bushing
        if on:
            ctx.arc(cx, tip_y, tip_half, math.pi, 2 * math.pi)
        else:
            ctx.arc_negative(cx, tip_y, tip_half, math.pi, 0)
        ctx.line_to(cx + base_half, cy)
        ctx.close_path()

    lever_cover = shading.mask_from_path(width, height, lever)
    half_width = base_half + (tip_half - base_half) * along
    across = np.clip(dx / half_width, -1, 1)
    cylinder = np.sqrt(np.clip(1 - across ** 2, 0, 1))
    end_cap = np.sqrt(np.clip(1 - (dx ** 2 + (dy - (tip_y - cy)) ** 2) / tip_half ** 2, 0, 1))
    beyond = (dy - (tip_y - cy)) * direction > 0
    lever_h = np.where(beyond, end_cap, cylinder) * 7.0 * lever_cover
    lever_rgb, (lx, ly, lz) = shading.lit(lever_h, (0.80, 0.80, 0.82), ambient=0.4,
                                          diffuse=0.6, specular=1.2, shininess=40)
    lever_env = np.clip(0.5 - 0.9 * lx - 0.4 * ly, 0, 1)
    lever_rgb = np.clip(lever_rgb * 0.55 + lever_env[..., None] * 0.5, 0, 1)
    # the far end catches more light than the root down in the bushing
    lever_rgb *= (0.80 + 0.25 * along)[..., None]

    picture = np.zeros((height, width, 4))
    picture = canvas.over(canvas.shadow_layer(plate_cover, 3, 5, 5, 0.6), picture)
    picture = canvas.over(shading.rgba_from(plate_rgb, plate_cover), picture)
    picture = canvas.over(canvas.shadow_layer(nut_cover, 2, 3, 3, 0.6), picture)
    picture = canvas.over(shading.rgba_from(nut_rgb, nut_cover), picture)
    lever_shadow = canvas.shadow_layer(lever_cover, 7, 10 if on else 4, 4, 0.55)
    picture = canvas.over(lever_shadow, picture)
    picture = canvas.over(shading.rgba_from(lever_rgb, lever_cover), picture)
    return picture


def switch_strip():
    return np.concatenate([_switch(False), _switch(True)], axis=0)
