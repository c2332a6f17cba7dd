#!/usr/bin/env python3
"""Writes the tick image (resources/images/tick.png) as premultiplied 32-bit BGRA
pixels, top row first, into a C++ include for the Windows window, which draws it
with GdiAlphaBlend. Run again when the artwork changes:
  resources/windows/make_tick_pixels.py resources/images/tick.png src/win32/tickpixels.inc
"""

import struct
import sys
import zlib


def read_png_rgba(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 6 and interlace == 0, "only 8-bit RGBA, not interlaced"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1) : (y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            upper_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                row[x] = (row[x] + predictor) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def main():
    width, height, rows = read_png_rgba(sys.argv[1])
    values = []
    for row in rows:
        for x in range(width):
            r, g, b, a = row[x * 4 : x * 4 + 4]
            r, g, b = (r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255
            values.append("0x%08X" % (a << 24 | r << 16 | g << 8 | b))
    with open(sys.argv[2], "w") as out:
        out.write("// Made by resources/windows/make_tick_pixels.py from resources/images/tick.png.\n")
        out.write("constexpr int kTickWidth = %d;\nconstexpr int kTickHeight = %d;\n" % (width, height))
        out.write("constexpr std::uint32_t kTickPixels[] = {\n")
        for i in range(0, len(values), 8):
            out.write("    " + ", ".join(values[i : i + 8]) + ",\n")
        out.write("};\n")


main()
