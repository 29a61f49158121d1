#!/usr/bin/python3
"""Draws the skin's pictures (skin/pictures/) and the program icon (app/KorvaneSetup.ico), or the
same pictures at K times their size (skin/pictures-Kx/), for displays above 100 %.

    /usr/bin/python3 tools/skin-art/draw.py                  # redraw everything
    /usr/bin/python3 tools/skin-art/draw.py NAME...          # only these, e.g. bg0.jpg ok.png
    /usr/bin/python3 tools/skin-art/draw.py --scale 2 [NAME...]

Needs Debian's python3-pil, python3-numpy and fonts-dejavu-core (run it with Debian's python3,
which sees those packages), and for the larger sets Debian's pngquant. The output is committed once
tools/skin-art/repack_png.py (Debian's zopfli) has made the PNGs and the icon's pictures smaller
without changing a pixel; the build never runs this script.
Shapes are drawn at four times their size and scaled down, so edges are smooth; the smallest glyphs
(the options arrows, the minimise bars, the scroll arrows) are set pixel by pixel, so they stay
crisp, and at a larger scale each of their pixels becomes K x K.
Every length below is in the layouts' units (pixels at 100 %); u() turns it into the scale's pixels.
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PICTURES = os.path.join(ROOT, "skin", "pictures")
ICON = os.path.join(ROOT, "app", "KorvaneSetup.ico")

FONTS = "/usr/share/fonts/truetype/dejavu"
SS = 4  # supersampling factor
K = 1  # the scale drawn at: pixels per layout unit (--scale)


def u(v):
    """A length in layout units, in the scale's pixels."""
    return v * K


def crisp(picture):
    """A picture set pixel by pixel, each pixel K x K at the scale."""
    return picture.resize((picture.width * K, picture.height * K), Image.NEAREST) if K != 1 else picture
# Each pixel gets the mean of its SS x SS samples: exact coverage, no ringing at hard edges.
SHRINK = Image.BOX

# The palette. The light green is the one the layouts give the licence link and the Start Now text.
GREEN_TOP = (64, 196, 120)
GREEN_BOTTOM = (22, 150, 88)
GREEN = (34, 170, 98)
GREEN_DARK = (20, 132, 76)
GREEN_LIGHT = (139, 222, 125)
GREY_TEXT = (102, 102, 102)
WHITE = (255, 255, 255)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), size)


def rgba(color, alpha=255):
    return tuple(color[:3]) + (alpha,)


# -- building blocks ---------------------------------------------------------------------------

def gradient(width, height, stops, direction=(0.0, 1.0)):
    """An opaque RGBA picture whose colour runs through `stops` ((position, colour), ...) along
    `direction` (a vector in picture units; (0, 1) is top to bottom)."""
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float64)
    dx, dy = direction
    t = (xs / max(width - 1, 1)) * dx + (ys / max(height - 1, 1)) * dy
    t = (t - t.min()) / max(t.max() - t.min(), 1e-9)
    out = np.zeros((height, width, 4), dtype=np.float64)
    positions = [p for p, _ in stops]
    for channel in range(3):
        out[..., channel] = np.interp(t, positions, [c[channel] for _, c in stops])
    out[..., 3] = 255
    return Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8), "RGBA")


def radial_glow(width, height, center, radius, color, strength):
    """A transparent picture with a soft round glow of `color`."""
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float64)
    d = np.hypot(xs - center[0], ys - center[1]) / radius
    alpha = np.clip(1.0 - d, 0, 1) ** 2 * strength * 255
    out = np.zeros((height, width, 4), dtype=np.uint8)
    out[..., 0], out[..., 1], out[..., 2] = color
    out[..., 3] = alpha.astype(np.uint8)
    return Image.fromarray(out, "RGBA")


def mask_rounded(width, height, radius, inset=0.0):
    """An antialiased mask of a rounded rectangle filling width x height, less `inset` pixels."""
    big = Image.new("L", (width * SS, height * SS), 0)
    ImageDraw.Draw(big).rounded_rectangle(
        (inset * SS, inset * SS, (width - inset) * SS - 1, (height - inset) * SS - 1),
        radius=radius * SS, fill=255)
    return big.resize((width, height), SHRINK)


def with_mask(picture, mask):
    out = picture.copy()
    out.putalpha(ImageChops.multiply(picture.getchannel("A"), mask))
    return out


def solid(width, height, color, alpha=255):
    return Image.new("RGBA", (width, height), rgba(color, alpha))


def over(base, top, at=(0, 0)):
    layer = Image.new("RGBA", base.size, (0, 0, 0, 0))
    layer.paste(top, at)
    return Image.alpha_composite(base, layer)


def shadow(mask, offset, blur, alpha, size):
    """A soft dark shadow of `mask` placed at `offset` in a picture of `size`."""
    canvas = Image.new("L", size, 0)
    canvas.paste(mask, offset)
    canvas = canvas.filter(ImageFilter.GaussianBlur(blur)).point(lambda v: v * alpha // 255)
    out = Image.new("RGBA", size, (0, 40, 20, 0))
    out.putalpha(canvas)
    return out


def rounded_bar(width, height, radius, top, bottom, border=None, highlight=40, inset=0.0):
    """A rounded bar with a vertical gradient, an optional 1-pixel border and a thin light edge
    along its top."""
    body = gradient(width, height, [(0, top), (1, bottom)])
    if highlight:
        # The shape shifted one pixel down, cut from itself, leaves the top rim.
        shape = mask_rounded(width, height, radius, inset)
        lower = Image.new("L", (width, height), 0)
        lower.paste(shape.crop((0, 0, width, height - K)), (0, K))
        rim = ImageChops.subtract(shape, lower).point(lambda v: v * highlight // 100)
        light = solid(width, height, WHITE)
        light.putalpha(rim)
        body = Image.alpha_composite(body, light)
    if border is not None:
        frame = with_mask(solid(width, height, border), mask_rounded(width, height, radius, inset))
        inner = with_mask(body, mask_rounded(width, height, radius - K, inset + K))
        return Image.alpha_composite(frame, inner)
    return with_mask(body, mask_rounded(width, height, radius, inset))


def text_layer(size, text, face, color, center=None, at=None, alpha=255, anchor="mm"):
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    draw.text(center if center is not None else at, text, font=face, fill=rgba(color, alpha),
              anchor=anchor if center is not None else "la")
    return layer


# -- the product mark ----------------------------------------------------------------------------

def mark_mask(size, scale=1.0):
    """The Korvane mark, a geometric K of rounded strokes, as a mask of size x size."""
    big = Image.new("L", (size * SS, size * SS), 0)
    d = ImageDraw.Draw(big)
    s = size * SS * scale
    ox = (size * SS - s) / 2
    oy = (size * SS - s) / 2
    w = s * 0.16  # stroke width

    def pt(x, y):
        return (ox + x * s, oy + y * s)

    def stroke(a, b):
        d.line([pt(*a), pt(*b)], fill=255, width=round(w))
        for p in (a, b):
            cx, cy = pt(*p)
            d.ellipse((cx - w / 2, cy - w / 2, cx + w / 2, cy + w / 2), fill=255)

    stroke((0.27, 0.18), (0.27, 0.82))       # the stem
    stroke((0.36, 0.55), (0.73, 0.18))       # the upper arm, starting off the stem
    stroke((0.47, 0.45), (0.75, 0.82))       # the leg
    return big.resize((size, size), SHRINK)


def logo_tile(size, tile, mark_top, mark_bottom, radius_ratio=0.24, shadowed=True):
    """A rounded square of colour `tile` (None: a green gradient) holding the mark."""
    pad = max(1, round(size * 0.07)) if shadowed else 0
    inner = size - 2 * pad
    radius = inner * radius_ratio
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    square = mask_rounded(inner, inner, radius)
    if shadowed:
        out = Image.alpha_composite(out, shadow(square, (pad, pad + max(1, size // 40)),
                                                max(1, size / 30), 90, (size, size)))
    if tile is None:
        face = gradient(inner, inner, [(0, GREEN_TOP), (1, GREEN_BOTTOM)], (0.35, 1.0))
    else:
        face = gradient(inner, inner, [(0, tile[0]), (1, tile[1])])
    out = over(out, with_mask(face, square), (pad, pad))
    mark = mark_mask(inner, 0.74)
    colour = gradient(inner, inner, [(0, mark_top), (1, mark_bottom)], (0.3, 1.0))
    out = over(out, with_mask(colour, mark), (pad, pad))
    return out


# -- the pictures ----------------------------------------------------------------------------------

def band(width, height):
    """The green band behind the configuration and finish pages: a diagonal gradient, a soft glow
    behind the logo, faint sweeping curves along the bottom and rings in the corners."""
    pic = gradient(width, height, [(0, GREEN_TOP), (0.55, (38, 172, 101)), (1, GREEN_BOTTOM)], (0.45, 1.0))
    pic = Image.alpha_composite(pic, radial_glow(width, height, (u(327), u(121)), u(230), WHITE, 0.22))
    # Curves, drawn big and scaled down.
    big = Image.new("RGBA", (width * SS, height * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    for (amp, base, phase, alpha, thick) in ((22, 0.80, 0.0, 34, 2.0), (30, 0.88, 1.6, 26, 1.5),
                                             (16, 0.94, 3.0, 20, 1.2)):
        pts = []
        for x in range(0, width * SS + SS, SS * 4):
            t = x / (width * SS)
            y = u(base * 269 + amp * math.sin(t * math.pi * 1.7 + phase)) * SS
            pts.append((x, y))
        d.line(pts, fill=(255, 255, 255, alpha), width=round(u(thick) * SS), joint="curve")
    # A few faint rings in the corners give the band depth without drawing the eye.
    for (cx, cy, r, a) in ((40, 30, 120, 16), (620, 250, 170, 14), (600, -20, 90, 12)):
        d.ellipse((u(cx - r) * SS, u(cy - r) * SS, u(cx + r) * SS, u(cy + r) * SS),
                  outline=(255, 255, 255, a), width=u(2) * SS)
    pic = Image.alpha_composite(pic, big.resize((width, height), SHRINK))
    return pic


def install_bk():
    return band(u(655), u(269))


def finish_bk():
    """The configuration page's band, taller. The line that says the work is done, between the
    lettering (down to y 207) and the Start Now button (from y 257), is the layout's, in the
    user's language."""
    return band(u(655), u(339))


def logo_84():
    return logo_tile(u(84), ((255, 255, 255), (236, 246, 240)), GREEN_TOP, GREEN_DARK)


def logo_zi():
    w, h = u(103), u(26)
    face = font("DejaVuSans-Bold.ttf", u(21))
    big = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    glow = text_layer((w, h), "Korvane", face, (0, 70, 35), center=(w / 2, h / 2 + u(1)), alpha=90)
    glow = glow.filter(ImageFilter.GaussianBlur(u(1.2)))
    big = Image.alpha_composite(big, glow)
    big = Image.alpha_composite(big, text_layer((w, h), "Korvane", face, WHITE, center=(w / 2, h / 2)))
    return big


def green_bar(width, height, hot=False, radius=None):
    width, height = u(width), u(height)
    radius = height / 2 if radius is None else u(radius)
    if hot:
        return rounded_bar(width, height, radius, (84, 214, 140), (36, 178, 104), highlight=50)
    return rounded_bar(width, height, radius, (58, 196, 118), (24, 156, 88), highlight=40)


def white_bar(width, height, hot=False):
    width, height = u(width), u(height)
    radius = height / 2
    out = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    body = mask_rounded(width, height, radius, u(1))
    out = Image.alpha_composite(out, shadow(body, (0, u(1)), u(1.2), 70, (width, height)))
    top, bottom = ((246, 253, 247), (226, 245, 231)) if hot else ((255, 255, 255), (240, 247, 242))
    face = rounded_bar(width, height, radius, top, bottom, border=(210, 236, 216), highlight=0, inset=u(1))
    return Image.alpha_composite(out, face)


def title_button(kind, state):
    """25 x 25 title buttons on the green band: a white glyph; hot and pushed add a backdrop."""
    size = u(25)
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    if state != "n":
        if kind == "close":
            color, alpha = ((232, 72, 72), 235) if state == "h" else ((196, 48, 48), 245)
        else:
            color, alpha = (WHITE, 56) if state == "h" else ((0, 60, 30), 60)
        out = Image.alpha_composite(out, with_mask(solid(size, size, color, alpha), mask_rounded(size, size, u(4))))
    glyph_alpha = 235 if state == "n" else 255
    g = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(g)
    if kind == "min":
        d.rectangle((u(7), u(12), u(18) - 1, u(14) - 1), fill=rgba(WHITE, glyph_alpha))  # two whole rows: crisp
    else:
        big = Image.new("L", (size * SS, size * SS), 0)
        bd = ImageDraw.Draw(big)
        a, b = u(7.5) * SS, u(17.5) * SS
        bd.line((a, a, b, b), fill=255, width=round(u(1.7) * SS))
        bd.line((a, b, b, a), fill=255, width=round(u(1.7) * SS))
        m = big.resize((size, size), SHRINK).point(lambda v: v * glyph_alpha // 255)
        g = solid(size, size, WHITE)
        g.putalpha(m)
    return Image.alpha_composite(out, g)


def arrow(direction, color):
    """7 x 6 chevrons for the show-options and hide-options buttons, laid on whole pixels."""
    rows = ["X.....X", "XX...XX", ".XX.XX.", "..XXX..", "...X...", "......."]
    if direction == "up":
        rows = [".......", "...X...", "..XXX..", ".XX.XX.", "XX...XX", "X.....X"]
    out = Image.new("RGBA", (7, 6), (0, 0, 0, 0))
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c == "X":
                # The outermost pixels lighter: the chevron's tips read less jagged.
                out.putpixel((x, y), rgba(color, 170 if x in (0, 6) else 255))
    return crisp(out)


def pathline():
    w, h = u(495), u(35)
    frame = with_mask(solid(w, h, (206, 214, 224)), mask_rounded(w, h, u(4)))
    inner = with_mask(gradient(w, h, [(0, (250, 251, 252)), (1, WHITE)]), mask_rounded(w, h, u(3), u(1)))
    return Image.alpha_composite(frame, inner)


def small_button(width, height, top, bottom, radius=4):
    return rounded_bar(u(width), u(height), u(radius), top, bottom, highlight=36)


def banner(which):
    """The installing page's two banners: a heading and a line of text on the left, an emblem on
    the right. They take turns every few seconds, so they differ in hue, light and emblem."""
    w, h = 656, 325
    W, H = u(w), u(h)
    if which == 0:
        pic = gradient(W, H, [(0, (52, 186, 116)), (0.6, (30, 160, 104)), (1, (18, 128, 96))], (0.8, 1.0))
        pic = Image.alpha_composite(pic, radial_glow(W, H, (u(500), u(160)), u(260), WHITE, 0.20))
    else:
        pic = gradient(W, H, [(0, (26, 122, 120)), (0.5, (24, 148, 112)), (1, (48, 180, 104))], (-0.8, 1.0))
        pic = Image.alpha_composite(pic, radial_glow(W, H, (u(500), u(160)), u(240), (190, 255, 220), 0.22))

    def layer():
        return Image.new("RGBA", (W * SS, H * SS), (0, 0, 0, 0))

    def r(box):
        return tuple(u(v) * SS for v in box)

    def down(big):
        return big.resize((W, H), SHRINK)

    # Dots drifting behind everything.
    dots = layer()
    d = ImageDraw.Draw(dots)
    rng = np.random.default_rng(7 + which)
    for _ in range(30):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        rad = rng.uniform(1.2, 3.5)
        if x < 400 and 96 < y < 226:
            continue  # keep the text clear
        d.ellipse(r((x - rad, y - rad, x + rad, y + rad)), fill=(255, 255, 255, int(rng.uniform(25, 70))))
    pic = Image.alpha_composite(pic, down(dots))

    emblem = layer()
    d = ImageDraw.Draw(emblem)
    if which == 0:
        # A desktop window showing the product, floating on the right.
        left, top, right, bottom = 414, 74, 622, 228
        d.rounded_rectangle(r((left, top, right, bottom)), radius=u(10) * SS, fill=(255, 255, 255, 255))
        d.rounded_rectangle(r((left, top, right, top + 26)), radius=u(10) * SS, fill=(230, 245, 236, 255))
        d.rectangle(r((left, top + 14, right, top + 26)), fill=(230, 245, 236, 255))
        for i, c in enumerate(((238, 106, 96), (245, 188, 76), (86, 198, 118))):
            d.ellipse(r((left + 12 + i * 14, top + 9, left + 20 + i * 14, top + 17)), fill=c + (255,))
        d.rounded_rectangle(r((left + 14, top + 38, left + 72, top + 96)), radius=u(13) * SS,
                            fill=(40, 176, 104, 255))
        for j, length in enumerate((104, 80, 92)):
            d.rounded_rectangle(r((left + 86, top + 44 + j * 17, left + 86 + length, top + 53 + j * 17)),
                                radius=u(4) * SS, fill=(212, 236, 221, 255))
        for j in range(3):
            d.rounded_rectangle(r((left + 14 + j * 62, top + 110, left + 68 + j * 62, top + 142)),
                                radius=u(6) * SS, fill=(238, 247, 241, 255))
        mark = mark_mask(u(58) * SS, 0.7)
        emblem.paste((255, 255, 255, 255), r((left + 14, top + 38)), mark)
    else:
        # A shield with a check mark: the privacy promise as an emblem.
        cx, top = 518, 64
        shield = [(cx, top), (cx + 80, top + 26), (cx + 74, top + 120), (cx, top + 176),
                  (cx - 74, top + 120), (cx - 80, top + 26)]
        d.polygon([(u(x) * SS, u(y) * SS) for x, y in shield], fill=(255, 255, 255, 255))
        inner = [(cx, top + 16), (cx + 64, top + 36), (cx + 59, top + 114), (cx, top + 158),
                 (cx - 59, top + 114), (cx - 64, top + 36)]
        d.polygon([(u(x) * SS, u(y) * SS) for x, y in inner], fill=(36, 170, 108, 255))
        tick = [(cx - 30, top + 88), (cx - 9, top + 109), (cx + 33, top + 63)]
        d.line([(u(x) * SS, u(y) * SS) for x, y in tick], fill=(255, 255, 255, 255), width=u(12) * SS,
               joint="curve")
        for (x, y) in (tick[0], tick[2]):
            d.ellipse(r((x - 6, y - 6, x + 6, y + 6)), fill=(255, 255, 255, 255))
    emblem = down(emblem)
    # The emblem floats: a soft shadow below it.
    pic = Image.alpha_composite(pic, shadow(emblem.getchannel("A"), (0, u(8)), u(8), 80, (W, H)))
    pic = Image.alpha_composite(pic, emblem)

    # The banner's words are the window's, in the user's language: its title above the accent,
    # its line below (banner_title and banner_text of the installing page, from x 48).
    x = 48
    accent = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    ImageDraw.Draw(accent).rounded_rectangle((u(x), u(160), u(x + 44), u(163)), radius=u(2), fill=rgba(GREEN_LIGHT))
    pic = Image.alpha_composite(pic, accent)
    return pic.convert("RGB")


def progress_fill(width, height):
    return gradient(u(width), u(height), [(0, (76, 206, 132)), (1, (30, 164, 96))])


def small_x(size, color, thickness, margin):
    size = (u(size[0]), u(size[1]))
    big = Image.new("L", (size[0] * SS, size[1] * SS), 0)
    d = ImageDraw.Draw(big)
    (x0, y0), (x1, y1) = ((u(x), u(y)) for x, y in margin)
    d.line((x0 * SS, y0 * SS, x1 * SS, y1 * SS), fill=255, width=round(u(thickness) * SS))
    d.line((x0 * SS, y1 * SS, x1 * SS, y0 * SS), fill=255, width=round(u(thickness) * SS))
    out = solid(size[0], size[1], color)
    out.putalpha(big.resize(size, SHRINK))
    return out


def warning_circle(size):
    size = u(size)
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    disc = mask_rounded(size - u(4), size - u(4), (size - u(4)) / 2)
    out = Image.alpha_composite(out, shadow(disc, (u(2), u(3)), u(1.5), 60, (size, size)))
    face = gradient(size - u(4), size - u(4), [(0, (255, 190, 64)), (1, (245, 140, 30))])
    out = over(out, with_mask(face, disc), (u(2), u(2)))
    return Image.alpha_composite(out, exclamation(size, (size / 2, size / 2 - u(1)), size * 0.42))


def exclamation(size, center, height):
    big = Image.new("L", (size * SS, size * SS), 0)
    d = ImageDraw.Draw(big)
    cx, cy = center[0] * SS, center[1] * SS
    h = height * SS
    w = h * 0.2
    top, bottom = cy - h / 2, cy + h / 2
    d.rounded_rectangle((cx - w / 2, top, cx + w / 2, bottom - w * 1.8), radius=w / 2, fill=255)
    d.ellipse((cx - w * 0.6, bottom - w * 1.1, cx + w * 0.6, bottom + w * 0.1), fill=255)
    out = solid(size, size, WHITE)
    out.putalpha(big.resize((size, size), SHRINK))
    return out


def warning_triangle(width, height):
    width, height = u(width), u(height)
    big = Image.new("L", (width * SS, height * SS), 0)
    d = ImageDraw.Draw(big)
    pts = [(width / 2, u(3)), (width - u(3), height - u(4)), (u(3), height - u(4))]
    d.polygon([(x * SS, y * SS) for x, y in pts], fill=255)
    # Round the corners by drawing a thick outline of the same shape.
    d.line([(x * SS, y * SS) for x, y in pts + [pts[0]]], fill=255, width=u(4) * SS, joint="curve")
    for x, y in pts:
        d.ellipse(((x - u(2)) * SS, (y - u(2)) * SS, (x + u(2)) * SS, (y + u(2)) * SS), fill=255)
    tri = big.resize((width, height), SHRINK)
    out = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    out = Image.alpha_composite(out, shadow(tri, (0, u(1)), u(1.2), 60, (width, height)))
    face = gradient(width, height, [(0, (255, 196, 72)), (1, (240, 128, 24))])
    out = Image.alpha_composite(out, with_mask(face, tri))
    return Image.alpha_composite(out, exclamation_wh(width, height, (width / 2, height * 0.6), height * 0.40))


def exclamation_wh(width, height, center, mark_height):
    square = max(width, height)
    mark = exclamation(square, center, mark_height)
    return mark.crop((0, 0, width, height))


def head_strip():
    w, h = u(600), u(32)
    pic = gradient(w, h, [(0, (250, 252, 251)), (1, (236, 242, 238))])
    d = ImageDraw.Draw(pic)
    d.rectangle((0, h - u(1), w, h - 1), fill=(214, 222, 217, 255))
    return pic


def scroll_strip():
    """8 x 50: the up arrow in rows 0-7, the thumb in rows 8-24 (5-pixel corners keep its round
    ends when stretched), the down arrow in rows 42-49; rows 25-41 stay empty."""
    arrows = Image.new("RGBA", (8, 50), (0, 0, 0, 0))
    up = ["........", "........", "...XX...", "..XXXX..", ".XXXXXX.", "........", "........", "........"]
    for y, row in enumerate(up):
        for x, c in enumerate(row):
            if c == "X":
                arrows.putpixel((x, y), (150, 158, 166, 255))
                arrows.putpixel((x, 49 - y), (150, 158, 166, 255))
    out = crisp(arrows)
    thumb = with_mask(solid(u(8), u(17), (192, 198, 204)), mask_rounded(u(8), u(17), u(3.5), u(0.5)))
    out.paste(thumb, (0, u(8)), thumb)
    return out


def ico(images):
    """An icon file whose every size is a PNG: Windows reads PNG entries of any size since Vista
    (the program needs 7), and they are a third of the bitmaps' bytes or less."""
    import io
    import struct
    entries = []
    for im in images:
        w, h = im.size
        buffer = io.BytesIO()
        im.convert("RGBA").save(buffer, "PNG", optimize=True)
        entries.append((w, h, buffer.getvalue()))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for w, h, blob in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blob for _, _, blob in entries)


def icon_images():
    sizes = (256, 64, 48, 32, 24, 16)
    return [logo_tile(s, None, (255, 255, 255), (232, 248, 238), shadowed=s >= 48) for s in sizes]


def minimise_small():
    out = Image.new("RGBA", (14, 14), (0, 0, 0, 0))
    ImageDraw.Draw(out).rectangle((3, 7, 10, 8), fill=(128, 134, 140, 255))
    return crisp(out)


def logo_lockup():
    w, h = u(150), u(32)
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out = over(out, logo_tile(u(32), None, (255, 255, 255), (232, 248, 238), shadowed=False), (0, 0))
    face = font("DejaVuSans-Bold.ttf", u(21))
    return Image.alpha_composite(out, text_layer((w, h), "Korvane", face, GREEN_DARK, center=(u(40 + 50), h / 2)))


# Every picture of the skin: name -> function. Sizes are checked when they are written.
PICTURES_TABLE = {
    "install_bk.png": (install_bk, (655, 269)),
    "finish_bk.png": (finish_bk, (655, 339)),
    "logo_84_84.png": (logo_84, (84, 84)),
    "logo_zi.png": (logo_zi, (103, 26)),
    "b_260_42.png": (lambda: green_bar(260, 42), (260, 42)),
    "b_260_42_h.png": (lambda: green_bar(260, 42, hot=True), (260, 42)),
    "bb_260_40.png": (lambda: white_bar(260, 42), (260, 42)),
    "bb_260_40_h.png": (lambda: white_bar(260, 42, hot=True), (260, 42)),
    "min.png": (lambda: title_button("min", "n"), (25, 25)),
    "min_h.png": (lambda: title_button("min", "h"), (25, 25)),
    "min_p.png": (lambda: title_button("min", "p"), (25, 25)),
    "close_n.png": (lambda: title_button("close", "n"), (25, 25)),
    "close_h.png": (lambda: title_button("close", "h"), (25, 25)),
    "close_p.png": (lambda: title_button("close", "p"), (25, 25)),
    "arrow_down.png": (lambda: arrow("down", GREY_TEXT), (7, 6)),
    "arrow_down_hover.png": (lambda: arrow("down", GREEN), (7, 6)),
    "arrow_down_pressed.png": (lambda: arrow("down", GREEN_DARK), (7, 6)),
    "arrow_down_disable.png": (lambda: arrow("down", (190, 190, 190)), (7, 6)),
    "arrow_up.png": (lambda: arrow("up", GREY_TEXT), (7, 6)),
    "arrow_up_hover.png": (lambda: arrow("up", GREEN), (7, 6)),
    "arrow_up_pressed.png": (lambda: arrow("up", GREEN_DARK), (7, 6)),
    "arrow_up_disable.png": (lambda: arrow("up", (190, 190, 190)), (7, 6)),
    "pathline.png": (pathline, (495, 35)),
    "edit.png": (lambda: pathline().resize((u(300), u(30)), Image.LANCZOS), (300, 30)),
    "modify.png": (lambda: small_button(104, 35, (58, 196, 118), (24, 156, 88)), (104, 35)),
    "modify_pressed.png": (lambda: small_button(104, 35, (36, 170, 100), (18, 136, 76)), (104, 35)),
    "bg0.jpg": (lambda: banner(0), (656, 325)),
    "bg1.jpg": (lambda: banner(1), (656, 325)),
    "process_top.png": (lambda: progress_fill(490, 4), (490, 4)),
    "process_bottom.png": (lambda: solid(u(490), u(4), (226, 228, 230)), (490, 4)),
    "uninst_process_top.png": (lambda: progress_fill(490, 4), (490, 4)),
    "uninst_process_bottom.png": (lambda: solid(u(490), u(4), (226, 228, 230)), (490, 4)),
    "hide.png": (lambda: small_button(104, 35, (58, 196, 118), (24, 156, 88)), (104, 35)),
    "hide_pressed.png": (lambda: small_button(104, 35, (36, 170, 100), (18, 136, 76)), (104, 35)),
    "hide_disable.png": (lambda: small_button(104, 36, (200, 206, 212), (178, 186, 194)), (104, 36)),
    "close_l.png": (lambda: small_x((9, 7), WHITE, 1.4, ((1.5, 0.5), (7.5, 6.5))), (9, 7)),
    "msgWarning.png": (lambda: warning_circle(51), (51, 51)),
    "warning.png": (lambda: warning_triangle(49, 48), (49, 48)),
    "sho.png": (lambda: small_button(67, 27, (96, 106, 120), (74, 82, 94), radius=3), (67, 27)),
    "ok.png": (lambda: small_button(67, 27, (62, 156, 255), (36, 128, 240), radius=3), (67, 27)),
    "ok_ho.png": (lambda: small_button(67, 27, (40, 130, 236), (22, 104, 212), radius=3), (67, 27)),
    "error.png": (lambda: small_button(67, 27, (240, 96, 92), (214, 64, 60), radius=3), (67, 27)),
    "error_ho.png": (lambda: small_button(67, 27, (222, 72, 68), (190, 46, 44), radius=3), (67, 27)),
    "head.png": (head_strip, (600, 32)),
    "close2.png": (lambda: small_x((14, 14), (128, 134, 140), 1.6, ((3, 3), (11, 11))), (14, 14)),
    "min2.png": (lambda: minimise_small(), (14, 14)),
    "scroll.png": (scroll_strip, (8, 50)),
    "line.png": (lambda: solid(u(656), u(1), (229, 233, 239)), (656, 1)),
    "logo_line.png": (lambda: logo_lockup(), (150, 32)),
}


# At a larger scale the smooth, opaque backgrounds travel as JPEGs under their stem (the toolkit
# finds "<stem>.jpg" in the larger set for "<stem>.png"), and the other pictures with at most 256
# colours (pngquant, which keeps alpha): that set's format is ours, not the skin's. At 200 % a
# baseline JPEG of quality 80 is 44.8 dB (PSNR) or more from the drawing for install_bk and
# finish_bk, 38.9 dB for bg0 and bg1 (whose sparks are fine detail), at a sixth of a PNG's bytes;
# no palette is below 56 dB. The skin's own (K = 1) pictures stay in the skin's format (8-bit
# RGBA PNG); of them, the two large backgrounds are drawn with at most 256 colours (54.6 and
# 54.9 dB), which deflate takes a fifth smaller.
JPEG_AT_SCALE = {"install_bk.png": 80, "finish_bk.png": 80, "bg0.jpg": 80, "bg1.jpg": 80}
PALETTE_IN_SKIN = {"install_bk.png", "finish_bk.png"}
SKIN_JPEG_QUALITY = 92
PALETTE_QUALITY = "90-100"  # pngquant's: below 90 the picture stays in full colour
# The skin's pictures that no layout and no code names: nothing draws them at a larger scale, so
# that set leaves them out (a larger picture the skin lacks is made from its own).
NOT_AT_SCALE = {"arrow_down_disable.png", "arrow_up_disable.png", "edit.png", "error.png", "error_ho.png",
                "line.png", "logo_line.png", "min2.png", "process_bottom.png", "uninst_process_bottom.png",
                "uninst_process_top.png"}


def save_jpeg(picture, path, quality):
    """A baseline JPEG, which every decoder reads."""
    picture.convert("RGB").save(path, "JPEG", quality=quality, subsampling=2, optimize=True, progressive=False)


def save_palette_png(picture, path, keep_rgba=False):
    """The picture with at most 256 colours when pngquant reaches PALETTE_QUALITY and that is
    smaller once both are repacked (repack_png.py); otherwise in full colour. `keep_rgba` keeps
    those colours in an 8-bit RGBA PNG instead of a palette."""
    import io
    import subprocess
    import tempfile
    sys.path.insert(0, HERE)
    from repack_png import repacked
    buffer = io.BytesIO()
    picture.convert("RGBA").save(buffer, "PNG", optimize=True)
    best = repacked(buffer.getvalue())
    with tempfile.TemporaryDirectory() as scratch:
        full, quantised = os.path.join(scratch, "full.png"), os.path.join(scratch, "quantised.png")
        with open(full, "wb") as f:
            f.write(buffer.getvalue())
        done = subprocess.run(["pngquant", "--quality", PALETTE_QUALITY, "--speed", "1", "--strip",
                               "--output", quantised, full], check=False)
        if done.returncode == 0:
            if keep_rgba:
                rgba = io.BytesIO()
                Image.open(quantised).convert("RGBA").save(rgba, "PNG", optimize=True)
                with open(quantised, "wb") as f:
                    f.write(rgba.getvalue())
            with open(quantised, "rb") as f:
                candidate = repacked(f.read())
            if len(candidate) < len(best):
                best = candidate
    with open(path, "wb") as f:
        f.write(best)


def write(name, picture, size):
    size = (u(size[0]), u(size[1]))
    if picture.size != size:
        raise SystemExit(f"{name}: drawn {picture.size}, must be {size}")
    if K != 1 and name in JPEG_AT_SCALE:
        save_jpeg(picture, os.path.join(pictures_folder(), os.path.splitext(name)[0] + ".jpg"),
                  JPEG_AT_SCALE[name])
        return
    path = os.path.join(pictures_folder(), name)
    if name.endswith(".jpg"):
        save_jpeg(picture, path, SKIN_JPEG_QUALITY)
    elif K != 1:
        save_palette_png(picture, path)
    elif name in PALETTE_IN_SKIN:
        save_palette_png(picture, path, keep_rgba=True)
    else:
        picture.convert("RGBA").save(path, "PNG", optimize=True)


def pictures_folder():
    return PICTURES if K == 1 else f"{PICTURES}-{K}x"


def main(argv):
    global K
    names = list(argv)
    if names[:1] == ["--scale"]:
        K = int(names[1])
        names = names[2:]
    os.makedirs(pictures_folder(), exist_ok=True)
    # The icon has its own sizes: drawn once, at 100 %.
    wanted = names or [name for name in PICTURES_TABLE if K == 1 or name not in NOT_AT_SCALE] + (
        ["KorvaneSetup.ico"] if K == 1 else [])
    for name in wanted:
        if name == "KorvaneSetup.ico":
            with open(ICON, "wb") as f:
                f.write(ico(icon_images()))
            continue
        if name not in PICTURES_TABLE:
            raise SystemExit(f"draw.py: no picture named {name}")
        draw, size = PICTURES_TABLE[name]
        write(name, draw(), size)


if __name__ == "__main__":
    main(sys.argv[1:])
