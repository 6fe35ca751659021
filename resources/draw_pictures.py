#!/usr/bin/env python3
"""Draws the printer pictures of the icon window and the notification-area icon.

Run once after changing a drawing; the PNG files it writes are kept beside it:
  printer32.png, printer64.png  the printer on pure green (0, 255, 0), cut away by the window shape
  tray16.png                    the notification-area icon, on a transparent background
  icons/hicolor/NxN/apps/quillmoor.png
                                the application icon for menus, window lists and the window
                                manager: the tray icon at 16, the printer on transparent above
All are 16-colour (4-bit palette) images.
"""
import os
import struct
import zlib

# The classic 16-colour palette.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)


class Canvas:
    """A square picture drawn in units of a 32-unit grid, `scale` pixels to the unit."""

    def __init__(self, size, background):
        self.size = size
        self.scale = size / 32
        self.pixels = [[background] * size for _ in range(size)]

    def fill(self, x0, y0, x1, y1, colour):
        """Fills units x0..x1, y0..y1 (right and bottom exclusive)."""
        s = self.scale
        for y in range(round(y0 * s), round(y1 * s)):
            for x in range(round(x0 * s), round(x1 * s)):
                self.pixels[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        """A one-pixel outline just inside units x0..x1, y0..y1."""
        s = self.scale
        left, top, right, bottom = round(x0 * s), round(y0 * s), round(x1 * s) - 1, round(y1 * s) - 1
        for x in range(left, right + 1):
            self.pixels[top][x] = self.pixels[bottom][x] = colour
        for y in range(top, bottom + 1):
            self.pixels[y][left] = self.pixels[y][right] = colour

    def hline(self, x0, x1, y, colour):
        """A one-pixel line from unit x0 to x1 along the top of unit row y."""
        s = self.scale
        for x in range(round(x0 * s), round(x1 * s)):
            self.pixels[round(y * s)][x] = colour


def draw_printer(size):
    """The printer on LIME, which the icon window cuts away and the application icon leaves
    transparent."""
    c = Canvas(size, LIME)
    # The sheet waiting at the back, with a few lines of text.
    c.fill(9, 2, 23, 12, WHITE)
    c.frame(9, 2, 23, 12, BLACK)
    for row in (4, 6, 8):
        c.hline(11, 21 if row != 8 else 17, row, GRAY)
    # The body: light top face, silver front, dark base.
    c.fill(3, 10, 29, 23, SILVER)
    c.fill(4, 11, 28, 14, WHITE)
    c.hline(4, 28, 14, GRAY)
    c.fill(8, 12, 24, 13, GRAY)  # the paper slot on top
    c.fill(4, 20, 28, 22, GRAY)
    c.frame(3, 10, 29, 23, BLACK)
    # Control panel: a lit lamp and two buttons.
    c.fill(23, 16, 25, 18, RED)
    c.fill(19, 16, 21, 18, NAVY)
    c.fill(5, 16, 9, 18, TEAL)
    # The printed sheet coming out in front.
    c.fill(7, 19, 25, 30, WHITE)
    c.frame(7, 19, 25, 30, BLACK)
    for row in (22, 24, 26):
        c.hline(9, 23 if row != 26 else 18, row, NAVY)
    # Feet.
    c.fill(4, 23, 7, 25, BLACK)
    c.fill(25, 23, 28, 25, BLACK)
    return c.pixels


def draw_tray_icon():
    TRANSPARENT = LIME  # written with alpha 0
    p = [[TRANSPARENT] * 16 for _ in range(16)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                p[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        for x in range(x0, x1):
            p[y0][x] = p[y1 - 1][x] = colour
        for y in range(y0, y1):
            p[y][x0] = p[y][x1 - 1] = colour

    fill(4, 0, 12, 6, WHITE)
    frame(4, 0, 12, 6, BLACK)
    fill(0, 5, 16, 12, SILVER)
    fill(1, 6, 15, 7, WHITE)
    fill(1, 10, 15, 11, GRAY)
    frame(0, 5, 16, 12, BLACK)
    p[8][12] = RED
    fill(3, 10, 13, 16, WHITE)
    frame(3, 10, 13, 16, BLACK)
    fill(5, 12, 11, 13, NAVY)
    fill(5, 14, 9, 15, NAVY)
    return p, TRANSPARENT


ICON_SIZES = (16, 32, 48, 64, 128, 256)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, pixels, transparent=None):
    height, width = len(pixels), len(pixels[0])
    raw = b""
    for row in pixels:
        raw += b"\0" + bytes((row[x] << 4) | row[x + 1] for x in range(0, width, 2))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(rgb) for rgb in PALETTE))
    if transparent is not None:
        png += chunk(b"tRNS", bytes(0 if i == transparent else 255 for i in range(16)))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, "printer32.png"), draw_printer(32))
    write_png(os.path.join(here, "printer64.png"), draw_printer(64))
    tray, transparent = draw_tray_icon()
    write_png(os.path.join(here, "tray16.png"), tray, transparent)
    for size in ICON_SIZES:
        folder = os.path.join(here, "icons", "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "quillmoor.png")
        if size == 16:
            write_png(path, tray, transparent)
        else:
            write_png(path, draw_printer(size), LIME)
