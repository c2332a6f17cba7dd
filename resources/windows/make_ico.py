#!/usr/bin/env python3
"""Builds quorvex.ico, the Windows program icon, from the PNGs in ../icons.

One icon group of nine images:
  - 48, 32, 24, 16 px with a 256-colour palette (for old shells and low-colour
    displays), stored as classic DIBs with a 1-bit transparency mask;
  - 256, 48, 32, 24, 16 px in 32-bit colour with alpha; the 256 px one is stored
    PNG-compressed (Windows Vista and later), the others as 32-bit DIBs so that
    every Windows version can show them.

Pixels are read and the palette is reduced with ImageMagick's `convert`; the rest
is the standard library. Usage: make_ico.py [OUTPUT]  (default: quorvex.ico here).
"""

import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, os.pardir, "icons")

PALETTE_SIZES = (48, 32, 24, 16)
TRUE_COLOUR_SIZES = (256, 48, 32, 24, 16)
PNG_FROM = 256  # images this large are stored as PNG rather than as a DIB


def png_path(size):
    return os.path.join(ICONS, "quorvex-%d.png" % size)


def convert(args, data=None):
    return subprocess.run(["convert"] + args, input=data, stdout=subprocess.PIPE, check=True).stdout


def read_rgba(size):
    """The PNG's pixels as straight (not premultiplied) RGBA bytes, top row first."""
    pixels = convert([png_path(size), "-depth", "8", "RGBA:-"])
    if len(pixels) != size * size * 4:
        sys.exit("make_ico: %s is not %d x %d px" % (png_path(size), size, size))
    return pixels


def mask_rows(opaque, size):
    """The AND mask: 1 bit per pixel, set where the pixel is transparent, bottom row first."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if not opaque[y * size + x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bitmap_header(size, bit_count, image_bytes, colours_used):
    # The height counts the colour bitmap and the mask together.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bit_count, 0, image_bytes, 0, 0, colours_used, 0)


def palette_dib(size):
    rgba = read_rgba(size)
    opaque = [rgba[i * 4 + 3] >= 128 for i in range(size * size)]
    # Transparent pixels must be black: Windows XORs the colour bitmap onto the screen
    # wherever the mask is set.
    rgb = bytearray()
    for i in range(size * size):
        rgb += rgba[i * 4 : i * 4 + 3] if opaque[i] else b"\0\0\0"
    reduced = convert(["-size", "%dx%d" % (size, size), "-depth", "8", "RGB:-", "+dither", "-colors", "256", "-depth", "8", "RGB:-"], bytes(rgb))
    colours = {}
    indices = bytearray()
    for i in range(size * size):
        colour = reduced[i * 3 : i * 3 + 3]
        indices.append(colours.setdefault(colour, len(colours)))
    if len(colours) > 256:
        sys.exit("make_ico: %d px image still has %d colours" % (size, len(colours)))
    palette = bytearray(256 * 4)
    for colour, index in colours.items():
        palette[index * 4 : index * 4 + 4] = bytes((colour[2], colour[1], colour[0], 0))
    stride = ((size + 3) // 4) * 4
    pixels = bytearray()
    for y in reversed(range(size)):
        pixels += indices[y * size : (y + 1) * size] + bytes(stride - size)
    mask = mask_rows(opaque, size)
    return bitmap_header(size, 8, len(pixels) + len(mask), 256) + bytes(palette) + bytes(pixels) + mask


def true_colour_dib(size):
    rgba = read_rgba(size)
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4 : (y * size + x) * 4 + 4]
            pixels += bytes((b, g, r, a))
    # The alpha channel is what Windows XP and later use; the mask is for older shells.
    mask = mask_rows([rgba[i * 4 + 3] >= 128 for i in range(size * size)], size)
    return bitmap_header(size, 32, len(pixels) + len(mask), 0) + bytes(pixels) + mask


def true_colour_png(size):
    with open(png_path(size), "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[16:24] != struct.pack(">II", size, size):
        sys.exit("make_ico: %s is not a %d x %d px PNG" % (png_path(size), size, size))
    # The ICO entry must be 32-bit RGBA: bit depth 8, colour type 6.
    if data[24:26] != b"\x08\x06":
        data = convert([png_path(size), "-depth", "8", "PNG32:-"])
    return data


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "quorvex.ico")
    images = [(size, 8, palette_dib(size)) for size in PALETTE_SIZES]
    images += [(size, 32, true_colour_png(size) if size >= PNG_FROM else true_colour_dib(size)) for size in TRUE_COLOUR_SIZES]

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = bytearray()
    for size, bit_count, data in images:
        # Width and height 0 mean 256; the colour count is 0 for 8 bits per pixel and more.
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bit_count, len(data), offset)
        offset += len(data)
    with open(output, "wb") as f:
        f.write(header + bytes(directory) + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
