"""The editor's background: a 2043 x 800 painted front panel.

It carries everything the editor does not draw itself: the printed scales and legends at the
knobs, the meter bezel, the dark preset window and the plate behind the preset buttons, the lit
pilot lamp and the power switch, the maker's badge and the model name.
"""

import math

import cairo
import numpy as np

import canvas
import knobs
import shading
import widgets

WIDTH, HEIGHT = 2043, 800

# Design positions the editor uses (x, y, w, h).
PREDRIVE = (320, 239, 330, 287)
DRIVETYPE = (1483, 259, 274, 278)
POSTGAIN = (1432, 649, 90, 87)
MIX = (1633, 649, 90, 87)
POWER_LAMP = (327, 640, 113, 104)
POWER_SWITCH = (511, 631, 111, 139)
METER = (790, 228, 539, 261)
PRESET_BOX = (775, 31, 400, 80)
SAVE = (1417, 36)
DELETE = (1488, 36)
PREVIOUS = (1261, 38)
NEXT = (1308, 38)

ENAMEL = canvas.colour("#cbbd9c")
INK = canvas.colour("#2b231b")
PLATE_INK = canvas.colour("#b9ad96")
LEGEND_FONT = "Nimbus Sans Narrow"
TITLE_FONT = "URW Gothic"
BADGE_FONT = "C059"


def centre_of(box):
    x, y, w, h = box
    return x + w / 2.0, y + h / 2.0


# ---------------------------------------------------------------------------------------------
# Surfaces


def enamel():
    """Warm stove enamel: a little mottling, fine grain, lighter towards the top lamp."""
    rng = np.random.default_rng(2043)
    mottle = canvas.blur(rng.standard_normal((HEIGHT // 8 + 1, WIDTH // 8 + 1)), 4.0)
    mottle = np.kron(mottle, np.ones((8, 8)))[:HEIGHT, :WIDTH]
    mottle = canvas.blur(mottle, 6.0)
    mottle /= np.abs(mottle).max() + 1e-9
    grain = rng.standard_normal((HEIGHT, WIDTH)) * 0.0045
    ys = (np.arange(HEIGHT) + 0.5) / HEIGHT
    xs = (np.arange(WIDTH) + 0.5) / WIDTH
    light = 1.035 - 0.075 * ys[:, None] - 0.03 * (xs[None, :] - 0.5) ** 2 * 4
    value = light * (1.0 + 0.018 * mottle) + grain
    # stove enamel has a faint orange-peel relief that catches the lamp
    peel = canvas.blur(rng.standard_normal((HEIGHT, WIDTH)), 2.2)
    peel /= peel.std() + 1e-9
    gy, gx = np.gradient(peel)
    value *= 1.0 + 0.035 * (gx * shading.LIGHT[0] + gy * shading.LIGHT[1]) * -1.0
    rgb = np.array(ENAMEL[:3])[None, None, :] * value[..., None]
    return np.concatenate([np.clip(rgb, 0, 1), np.ones((HEIGHT, WIDTH, 1))], axis=2)


def relief(base, box, draw, depth, softness, albedo, ambient=0.5, diffuse=0.8, specular=0.0,
           shininess=20.0, cover=None, modulate=False):
    """Shades a raised (depth > 0) or sunk (depth < 0) shape drawn by draw(ctx) into base.

    The shape is drawn in panel coordinates; only the box (x, y, w, h) is worked on."""
    x, y, w, h = box

    def local(ctx):
        ctx.translate(-x, -y)
        draw(ctx)

    mask = shading.mask_from_path(w, h, local)
    height_map = canvas.blur(mask, softness) * depth
    albedo_array = np.broadcast_to(np.asarray(albedo, dtype=np.float64), (h, w, 3))
    rgb, _ = shading.lit(height_map, albedo_array, ambient=ambient, diffuse=diffuse,
                         specular=specular, shininess=shininess)
    if modulate:
        # same material as what lies beneath: keep its texture, change only the light on it
        flat = ambient + diffuse * shading.LIGHT[2]
        factor = (rgb / (albedo_array * flat + 1e-9)).mean(axis=2)
        region = base[y:y + h, x:x + w, :3]
        region *= (1 + (factor - 1) * mask)[..., None]
        np.clip(region, 0, 1, out=region)
        return mask
    alpha = mask if cover is None else cover(mask)
    canvas.paste_over(base, shading.rgba_from(rgb, alpha), x, y)
    return mask


def soft_shadow(base, box, draw, dx, dy, radius, strength):
    x, y, w, h = box

    def local(ctx):
        ctx.translate(-x, -y)
        draw(ctx)

    mask = shading.mask_from_path(w, h, local)
    canvas.paste_over(base, canvas.shadow_layer(mask, dx, dy, radius, strength), x, y)


def inner_shadow(base, box, draw, dx, dy, radius, strength):
    """Darkens the inside of a shape along its upper-left edge, as in a recess."""
    x, y, w, h = box

    def local(ctx):
        ctx.translate(-x, -y)
        draw(ctx)

    mask = shading.mask_from_path(w, h, local)
    outside = canvas.shadow_layer(1.0 - mask, dx, dy, radius, strength)
    outside[..., 3] *= mask
    canvas.paste_over(base, outside, x, y)


def screw(size, slot_degrees, seed):
    """A nickel-plated Phillips pan head, size x size pixels."""
    cx = cy = size / 2.0
    dx, dy, radius, angle = shading.grid(size, size, cx, cy)
    r = size * 0.36
    dome = np.sqrt(np.clip(1 - (radius / r) ** 2, 0, 1)) * r * 0.45

    def cross(ctx):
        ctx.translate(cx, cy)
        ctx.rotate(math.radians(slot_degrees))
        arm, half = r * 0.62, r * 0.13
        ctx.rectangle(-arm, -half, 2 * arm, 2 * half)
        ctx.rectangle(-half, -arm, 2 * half, 2 * arm)

    slot = shading.mask_from_path(size, size, cross)
    height_map = dome - canvas.blur(slot, 0.8) * r * 0.25
    rgb, (nx, ny, nz) = shading.lit(height_map, (0.70, 0.69, 0.66), ambient=0.40, diffuse=0.75,
                                    specular=0.9, shininess=24)
    env = np.clip(0.5 - 0.7 * ny - 0.2 * nx, 0, 1)
    rgb = np.clip(rgb * 0.65 + env[..., None] * 0.35, 0, 1) * (1 - 0.55 * slot[..., None])
    head = shading.rgba_from(rgb, shading.disk_mask(size, size, cx, cy, r))
    shadow = canvas.shadow_layer(shading.disk_mask(size, size, cx, cy, r), 1, 2, 2.0, 0.6)
    del seed
    return canvas.over(head, shadow)


def place_screw(base, cx, cy, size, slot_degrees):
    picture = screw(size, slot_degrees, 0)
    canvas.paste_over(base, picture, int(round(cx - size / 2)), int(round(cy - size / 2)))


# ---------------------------------------------------------------------------------------------
# Panel parts


def panel_edges(base):
    surface, ctx = canvas.new_surface(WIDTH, HEIGHT)
    ctx.set_line_width(3.0)
    ctx.set_source_rgba(1, 1, 1, 0.30)
    ctx.move_to(1.5, HEIGHT)
    ctx.line_to(1.5, 1.5)
    ctx.line_to(WIDTH, 1.5)
    ctx.stroke()
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.move_to(WIDTH - 1.5, 0)
    ctx.line_to(WIDTH - 1.5, HEIGHT - 1.5)
    ctx.line_to(0, HEIGHT - 1.5)
    ctx.stroke()
    # printed border around the working area, between the handles
    ctx.set_source_rgba(*INK[:3], 0.55)
    ctx.set_line_width(2.0)
    canvas.rounded_rect(ctx, 128, 14, WIDTH - 256, HEIGHT - 28, 16)
    ctx.stroke()
    layer = canvas.surface_to_rgba(surface)
    base[:] = canvas.over(layer, base)


def rack_hardware(base):
    for cx in (62.0, WIDTH - 62.0):
        # oval mounting slots with the rack screws in them
        for cy in (62.0, HEIGHT - 62.0):
            def slot(ctx, cx=cx, cy=cy):
                canvas.rounded_rect(ctx, cx - 24, cy - 11, 48, 22, 11)

            box = (int(cx - 40), int(cy - 30), 80, 60)
            relief(base, box, slot, -6.0, 2.5, (0.10, 0.09, 0.08), ambient=0.7, diffuse=0.5)
            inner_shadow(base, box, slot, 2, 3, 3, 0.8)
            place_screw(base, cx + 6, cy, 34, 20 + cx * 0.1)

        # a chrome handle; its ends disappear into two blocks
        top, bottom = 150.0, HEIGHT - 150.0

        def bar(ctx):
            canvas.rounded_rect(ctx, cx - 12, top - 10, 24, bottom - top + 20, 12)

        box = (int(cx - 40), int(top - 40), 80, int(bottom - top + 80))
        soft_shadow(base, box, bar, 9, 14, 8, 0.65)
        bx, by, bw, bh = box
        xs = np.arange(bw) + bx + 0.5 - cx
        across = np.clip(xs / 12.0, -1, 1)
        tube = np.sqrt(np.clip(1 - across ** 2, 0, 1))
        nxs = -across
        env = np.clip(0.45 + 0.55 * np.cos((nxs + 0.35) * 2.6) * tube, 0, 1)
        spec = np.exp(-((across + 0.38) / 0.14) ** 2) * 0.6
        value = np.clip(0.25 + 0.6 * env + spec, 0, 1)
        value = np.broadcast_to(value[None, :], (bh, bw))
        rgb = np.stack([value, value * 0.995, value * 0.98], axis=2)

        def local_bar(ctx):
            ctx.translate(-bx, -by)
            bar(ctx)

        mask = shading.mask_from_path(bw, bh, local_bar)
        canvas.paste_over(base, shading.rgba_from(rgb, mask), bx, by)

        for block_y in (top, bottom):
            def block(ctx, block_y=block_y):
                canvas.rounded_rect(ctx, cx - 22, block_y - 30, 44, 60, 10)

            box = (int(cx - 40), int(block_y - 50), 80, 100)
            soft_shadow(base, box, block, 4, 6, 5, 0.6)
            relief(base, box, block, 12.0, 4.0, (0.62, 0.62, 0.63), ambient=0.5, diffuse=0.6,
                   specular=0.9, shininess=26)
            place_screw(base, cx, block_y + (12 if block_y < HEIGHT / 2 else -12), 22, 35)


def printed_legends(base):
    surface, ctx = canvas.new_surface(WIDTH, HEIGHT)
    ctx.set_source_rgba(*INK)

    # PreDrive: 0..10 around the big knob
    cx, cy = centre_of(PREDRIVE)
    ctx.set_line_width(2.0)
    ctx.arc(cx, cy, 124, math.radians(knobs.knob_angle(0) - 90),
            math.radians(knobs.knob_angle(1) - 90))
    ctx.stroke()
    for step in range(21):
        angle = knobs.knob_angle(step / 20.0)
        major = step % 2 == 0
        x0, y0 = canvas.polar(cx, cy, 124, angle)
        x1, y1 = canvas.polar(cx, cy, 140 if major else 132, angle)
        ctx.set_line_width(3.4 if major else 2.0)
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.stroke()
    canvas.set_font(ctx, LEGEND_FONT, 27, bold=True)
    for number in range(11):
        x, y = canvas.polar(cx, cy, 160, knobs.knob_angle(number / 10.0))
        canvas.text_path(ctx, str(number), x, y, baseline=False)
        ctx.fill()
    canvas.set_font(ctx, TITLE_FONT, 31, bold=True)
    canvas.text_path(ctx, "PRE DRIVE", cx, 194, tracking=5.0)
    ctx.fill()

    # DriveType: six numbered positions
    cx, cy = centre_of(DRIVETYPE)
    ctx.set_line_width(2.0)
    ctx.arc(cx, cy, 124, math.radians(knobs.SELECTOR_ANGLES[0] - 90),
            math.radians(knobs.SELECTOR_ANGLES[-1] - 90))
    ctx.stroke()
    canvas.set_font(ctx, LEGEND_FONT, 32, bold=True)
    for position, angle in enumerate(knobs.SELECTOR_ANGLES):
        x, y = canvas.polar(cx, cy, 124, angle)
        ctx.arc(x, y, 6.0, 0, 2 * math.pi)
        ctx.fill()
        x, y = canvas.polar(cx, cy, 154, angle)
        canvas.text_path(ctx, str(position + 1), x, y, baseline=False)
        ctx.fill()
    canvas.set_font(ctx, TITLE_FONT, 31, bold=True)
    canvas.text_path(ctx, "DRIVE TYPE", cx, 194, tracking=5.0)
    ctx.fill()

    # the two small knobs
    for box, title, ends in ((POSTGAIN, "POST GAIN", ("\u221224", "+24")),
                             (MIX, "MIX", ("0", "100"))):
        cx, cy = centre_of(box)
        for step in range(11):
            angle = knobs.knob_angle(step / 10.0)
            major = step in (0, 5, 10)
            x0, y0 = canvas.polar(cx, cy, 47, angle)
            x1, y1 = canvas.polar(cx, cy, 58 if major else 54, angle)
            ctx.set_line_width(3.0 if major else 2.0)
            ctx.move_to(x0, y0)
            ctx.line_to(x1, y1)
            ctx.stroke()
        canvas.set_font(ctx, LEGEND_FONT, 20, bold=True)
        for text, angle, shift in ((ends[0], knobs.knob_angle(0.0), -6),
                                   (ends[1], knobs.knob_angle(1.0), 6)):
            x, y = canvas.polar(cx, cy, 70, angle)
            canvas.text_path(ctx, text, x + shift, y + 4, baseline=False)
            ctx.fill()
        canvas.set_font(ctx, TITLE_FONT, 24, bold=True)
        canvas.text_path(ctx, title, cx, 618, tracking=4.0)
        ctx.fill()

    # power section
    lamp_x, _ = centre_of(POWER_LAMP)
    canvas.set_font(ctx, TITLE_FONT, 24, bold=True)
    canvas.text_path(ctx, "POWER", lamp_x, 778, tracking=4.0)
    ctx.fill()
    switch_x, switch_y = centre_of(POWER_SWITCH)
    canvas.set_font(ctx, LEGEND_FONT, 22, bold=True)
    canvas.text_path(ctx, "ON", switch_x + 62, switch_y - 44, align="left", baseline=False)
    ctx.fill()
    canvas.text_path(ctx, "OFF", switch_x + 62, switch_y + 44, align="left", baseline=False)
    ctx.fill()

    # model name, top right
    canvas.set_font(ctx, TITLE_FONT, 78, bold=True)
    canvas.text_path(ctx, "KRS6X", 1885, 102, align="right", tracking=6.0)
    ctx.fill()
    canvas.set_font(ctx, LEGEND_FONT, 19, bold=True)
    canvas.text_path(ctx, "DYNAMICS  &  DRIVE", 1885, 136, align="right", tracking=4.0)
    ctx.fill()
    ctx.set_line_width(2.0)
    ctx.move_to(1640, 116)
    ctx.line_to(1885, 116)
    ctx.stroke()

    layer = canvas.surface_to_rgba(surface)
    layer[..., 3] *= 0.93
    base[:] = canvas.over(layer, base)


def maker_badge(base):
    x, y, w, h = 160, 34, 330, 90

    def plate(ctx):
        canvas.rounded_rect(ctx, x, y, w, h, 14)

    box = (x - 20, y - 20, w + 40, h + 40)
    soft_shadow(base, box, plate, 3, 5, 4, 0.6)
    relief(base, box, plate, 7.0, 3.0, (0.60, 0.58, 0.55), ambient=0.55, diffuse=0.6,
           specular=0.8, shininess=22)

    def field(ctx):
        canvas.rounded_rect(ctx, x + 6, y + 6, w - 12, h - 12, 9)

    relief(base, box, field, -2.0, 1.5, (0.20, 0.055, 0.045), ambient=0.75, diffuse=0.4)
    surface, ctx = canvas.new_surface(WIDTH, HEIGHT)
    canvas.set_font(ctx, BADGE_FONT, 60, bold=True, italic=True)
    canvas.text_path(ctx, "Corvalen", x + w / 2, y + h / 2 + 2, baseline=False, tracking=1.0)
    gradient = cairo.LinearGradient(0, y + 15, 0, y + h - 15)
    gradient.add_color_stop_rgb(0.0, 0.98, 0.92, 0.76)
    gradient.add_color_stop_rgb(1.0, 0.80, 0.68, 0.46)
    ctx.set_source(gradient)
    ctx.fill()
    base[:] = canvas.over(canvas.surface_to_rgba(surface), base)
    for sx in (x + 16, x + w - 16):
        place_screw(base, sx, y + h / 2, 16, 60 if sx < x + w / 2 else 15)


def control_plate(base):
    """The dark plate carrying the preset window and the four preset buttons."""
    x, y, w, h = 745, 14, 830, 118

    def plate(ctx):
        canvas.rounded_rect(ctx, x, y, w, h, 16)

    box = (x - 24, y - 12, w + 48, h + 40)
    soft_shadow(base, box, plate, 4, 6, 6, 0.55)
    relief(base, box, plate, 5.0, 2.5, (0.115, 0.108, 0.100), ambient=0.8, diffuse=0.55,
           specular=0.25, shininess=30)

    # the preset window: black glass behind a thin chrome lip
    wx, wy, ww, wh = PRESET_BOX

    def lip(ctx):
        canvas.rounded_rect(ctx, wx - 5, wy - 5, ww + 10, wh + 10, 9)

    def glass(ctx):
        canvas.rounded_rect(ctx, wx - 1, wy - 1, ww + 2, wh + 2, 6)

    wbox = (wx - 20, wy - 16, ww + 40, wh + 32)
    relief(base, wbox, lip, 4.0, 1.5, (0.55, 0.55, 0.56), ambient=0.5, diffuse=0.7,
           specular=0.9, shininess=30)
    gx, gy, gw, gh = wbox
    glass_rgb = np.zeros((gh, gw, 3))
    rows = (np.arange(gh) + gy + 0.5 - wy) / wh
    tone = 0.030 + 0.030 * np.clip(rows, 0, 1)
    glass_rgb[...] = np.array([0.9, 0.95, 1.0])[None, None, :] * tone[:, None, None]

    def local_glass(ctx):
        ctx.translate(-gx, -gy)
        glass(ctx)

    glass_mask = shading.mask_from_path(gw, gh, local_glass)
    canvas.paste_over(base, shading.rgba_from(glass_rgb, glass_mask), gx, gy)
    inner_shadow(base, wbox, glass, 3, 4, 5, 0.9)

    def reflection(ctx):
        ctx.move_to(wx + 4, wy + 4)
        ctx.line_to(wx + ww * 0.62, wy + 4)
        ctx.line_to(wx + ww * 0.50, wy + wh * 0.38)
        ctx.line_to(wx + 4, wy + wh * 0.38)
        ctx.close_path()

    surface, ctx = canvas.new_surface(WIDTH, HEIGHT)
    reflection(ctx)
    gradient = cairo.LinearGradient(0, wy, 0, wy + wh * 0.38)
    gradient.add_color_stop_rgba(0, 1, 1, 1, 0.07)
    gradient.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(gradient)
    ctx.fill()

    # shallow seats for the buttons, and their legends underneath
    plate_layer = canvas.surface_to_rgba(surface)
    base[:] = canvas.over(plate_layer, base)
    for bx, by in (SAVE, DELETE):
        def seat(ctx, bx=bx, by=by):
            ctx.arc(bx + 30, by + 30, 27, 0, 2 * math.pi)

        relief(base, (bx - 10, by - 10, 80, 80), seat, -3.0, 2.0, (0.085, 0.080, 0.075),
               ambient=0.85, diffuse=0.5)

    def rocker(ctx):
        canvas.rounded_rect(ctx, PREVIOUS[0] + 3, PREVIOUS[1] + 3, NEXT[0] + 57 - PREVIOUS[0] - 3,
                            54, 27)

    relief(base, (PREVIOUS[0] - 10, PREVIOUS[1] - 10, 130, 80), rocker, -3.0, 2.0,
           (0.085, 0.080, 0.075), ambient=0.85, diffuse=0.5)

    surface, ctx = canvas.new_surface(WIDTH, HEIGHT)
    ctx.set_source_rgba(*PLATE_INK)
    canvas.set_font(ctx, LEGEND_FONT, 17, bold=True)
    legend_y = 118
    canvas.text_path(ctx, "PRESET", (PREVIOUS[0] + NEXT[0] + 60) / 2, legend_y, tracking=2.5)
    ctx.fill()
    canvas.text_path(ctx, "SAVE", SAVE[0] + 30, legend_y, tracking=2.0)
    ctx.fill()
    canvas.text_path(ctx, "DELETE", DELETE[0] + 30, legend_y, tracking=2.0)
    ctx.fill()
    base[:] = canvas.over(canvas.surface_to_rgba(surface), base)

    for sx in (x + 14, x + w - 12):
        place_screw(base, sx, y + h / 2, 18, 40 if sx < x + w / 2 else 75)


def meter_bezel(base):
    mx, my, mw, mh = METER
    x, y, w, h = mx - 28, my - 28, mw + 56, mh + 56

    def frame(ctx):
        canvas.rounded_rect(ctx, x, y, w, h, 20)

    box = (x - 24, y - 16, w + 48, h + 44)
    soft_shadow(base, box, frame, 5, 8, 8, 0.6)
    relief(base, box, frame, 9.0, 4.0, (0.10, 0.095, 0.09), ambient=0.75, diffuse=0.7,
           specular=0.35, shininess=18)

    def lip(ctx):
        canvas.rounded_rect(ctx, mx - 7, my - 7, mw + 14, mh + 14, 8)

    relief(base, box, lip, -5.0, 2.0, (0.62, 0.61, 0.60), ambient=0.55, diffuse=0.7,
           specular=0.8, shininess=28)
    # the window itself is covered by the meter; keep it dark in case it ever shows
    base[my:my + mh, mx:mx + mw, :3] = 0.08
    for sx, sy in ((x + 15, y + 15), (x + w - 15, y + 15), (x + 15, y + h - 15),
                   (x + w - 15, y + h - 15)):
        place_screw(base, sx, sy, 18, sx * 0.37 + sy * 0.11)


def vents(base):
    cx = METER[0] + METER[2] / 2
    count, pitch, slot_w, top, length = 17, 24, 9, 600, 100
    start = cx - (count - 1) * pitch / 2
    for k in range(count):
        sx = start + k * pitch

        def slot(ctx, sx=sx):
            canvas.rounded_rect(ctx, sx - slot_w / 2, top, slot_w, length, slot_w / 2)

        box = (int(sx - 20), top - 14, 40, length + 28)
        relief(base, box, slot, -7.0, 2.0, (0.07, 0.065, 0.06), ambient=0.8, diffuse=0.5)
        inner_shadow(base, box, slot, 2, 3, 3, 0.8)


def fitted_toggles(base):
    """The panel always shows the lamp lit and the switch on: those two are never redrawn."""
    lamp = widgets.lamp_strip()[104:208]
    canvas.paste_over(base, lamp, POWER_LAMP[0], POWER_LAMP[1])
    switch = widgets.switch_strip()[139:278]
    canvas.paste_over(base, switch, POWER_SWITCH[0], POWER_SWITCH[1])


def knob_seats(base):
    """Faint pressed rings where the knob skirts meet the panel."""
    for box, radius in ((PREDRIVE, 116), (DRIVETYPE, 86), (POSTGAIN, 36), (MIX, 36)):
        cx, cy = centre_of(box)

        def ring(ctx, cx=cx, cy=cy, radius=radius):
            ctx.arc(cx, cy, radius, 0, 2 * math.pi)

        r = int(radius + 20)
        relief(base, (int(cx - r), int(cy - r), 2 * r, 2 * r), ring, -2.0, 2.0, ENAMEL[:3],
               ambient=0.62, diffuse=0.55, modulate=True)


def render():
    base = enamel()
    panel_edges(base)
    rack_hardware(base)
    knob_seats(base)
    printed_legends(base)
    maker_badge(base)
    control_plate(base)
    meter_bezel(base)
    vents(base)
    fitted_toggles(base)
    base[..., 3] = 1.0
    return base
