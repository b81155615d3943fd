#!/usr/bin/env python3
"""Writes the tiny pictures of test_resources.qrc (run from this folder to remake them).

Arrow.bmp  4 x 3, 24-bit: row 0 red, row 1 green, row 2 blue; column 3 white.
dot.png    2 x 2, RGBA: black, white / transparent, red.
"""
import struct
import zlib

ROWS = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]


def write_bmp(path):
    width, height = 4, 3
    stride = (width * 3 + 3) & ~3
    pixels = b""
    for y in reversed(range(height)):  # bottom-up rows
        row = b""
        for x in range(width):
            r, g, b = (255, 255, 255) if x == 3 else ROWS[y]
            row += bytes((b, g, r))
        pixels += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + pixels)


def write_png(path):
    rows = [[(0, 0, 0, 255), (255, 255, 255, 255)], [(0, 0, 0, 0), (255, 0, 0, 255)]]
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


write_bmp("bitmaps/Arrow.bmp")
write_png("bitmaps/dot.png")
