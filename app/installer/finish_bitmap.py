#!/usr/bin/env python3
"""The picture on the installer's finish page, made from the rendered icon.

    finish_bitmap.py ICON.png OUT.bmp

NSIS wants a 164 x 314 Windows bitmap there. The icon (an 8-bit RGBA PNG as rsvg-convert
writes it) goes on the program's own teal, a little above the middle; Python's standard
library alone reads and writes the files, so the build needs no image tool.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
TOP, BOTTOM = (0x1B, 0x7A, 0x6A), (0x0E, 0x47, 0x3E)  # the icon's teal, lighter to darker


def read_png(path):
    """Width, height and rows of (r, g, b, a) of a non-interlaced 8-bit RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit(f"{path}: want an 8-bit RGBA PNG without interlacing")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + guess) & 255
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: finish_bitmap.py ICON.png OUT.bmp")
    size, icon_height, icon = read_png(sys.argv[1])
    left, top = (WIDTH - size) // 2, (HEIGHT - icon_height) // 2 - 30
    pixels = []
    for y in range(HEIGHT):
        shade = y / (HEIGHT - 1)
        back = [round(a + (b - a) * shade) for a, b in zip(TOP, BOTTOM)]
        row = []
        for x in range(WIDTH):
            colour = back
            if top <= y < top + icon_height and left <= x < left + size:
                r, g, b, a = icon[y - top][x - left]
                colour = [round((c * a + d * (255 - a)) / 255) for c, d in zip((r, g, b), back)]
            row.append(colour)
        pixels.append(row)

    # A 24-bit bitmap, rows bottom to top, each padded to four bytes, colours as B, G, R.
    stride = (WIDTH * 3 + 3) & ~3
    body = b"".join(
        bytes(v for r, g, b in row for v in (b, g, r)).ljust(stride, b"\0")
        for row in reversed(pixels))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(sys.argv[2], "wb") as out:
        out.write(header + info + body)


main()
