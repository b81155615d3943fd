#!/usr/bin/env python3
"""Writes real picture files of every format the image plugins here read (PNG, BMP, GIF,
ICO, PPM/PGM/PBM, XPM, XBM) into fuzz/corpus/fuzz_picture/, as seeds for fuzz_picture: a
few kilobytes each, with palettes, transparency, run-length and LZW compression, several
frames. Usage: python3 fuzz/seeds/make_picture_seeds.py [OUT-DIR]"""
import os
import struct
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "corpus", "fuzz_picture")
os.makedirs(out, exist_ok=True)


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def pixel(x, y, w, h):
    return (x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x ^ y) * 16 & 255)


# ---- PNG
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, color_type, depth, rows, extra=b""):
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 0)) +
            extra + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


w, h = 48, 32
put("rgba-48x32.png", png(w, h, 6, 8, [bytes(v for x in range(w) for v in (*pixel(x, y, w, h), (x * 5) & 255))
                                         for y in range(h)]))
put("rgb-48x32.png", png(w, h, 2, 8, [bytes(v for x in range(w) for v in pixel(x, y, w, h)) for y in range(h)]))
palette = b"".join(bytes(pixel(i, 15 - i, 16, 16)) for i in range(16))
put("palette-tRNS-40x20.png",
    png(40, 20, 3, 4, [bytes(((x % 16) << 4 | ((x + y) % 16)) for x in range(20)) for y in range(20)],
        png_chunk(b"PLTE", palette) + png_chunk(b"tRNS", bytes(range(0, 256, 16)))))
put("gray16-24x24.png", png(24, 24, 0, 16, [b"".join(struct.pack(">H", (x * y * 113) & 0xFFFF) for x in range(24))
                                           for y in range(24)]))
put("gray-alpha-16x16.png", png(16, 16, 4, 8, [bytes(v for x in range(16) for v in (x * 16, y * 16)) for y in range(16)]))


# ---- BMP
def bmp(w, h, bpp, rows, palette=b"", compression=0, masks=b"", data=None):
    body = data if data is not None else b"".join(rows)
    header_size = 40 + len(masks)
    off = 14 + header_size + len(palette)
    dib = struct.pack("<IiiHHIIiiII", header_size, w, h, 1, bpp, compression, len(body), 2835, 2835,
                      len(palette) // 4, 0) + masks
    return b"BM" + struct.pack("<IHHI", off + len(body), 0, 0, off) + dib + palette + body


def pad(row):
    return row + b"\0" * (-len(row) % 4)


put("rgb24-40x30.bmp", bmp(40, 30, 24, [pad(bytes(v for x in range(40) for v in pixel(x, y, 40, 30)[::-1]))
                                         for y in range(30)]))
pal = b"".join(bytes((*pixel(i, i, 256, 256)[::-1], 0)) for i in range(256))
put("pal8-32x16.bmp", bmp(32, 16, 8, [pad(bytes((x * 8 + y) & 255 for x in range(32))) for y in range(16)], pal))
rle = b""
for y in range(16):
    rle += bytes([10, y * 3, 5, 200 - y, 17, y])  # runs: 10 of one index, 5 of another, 17 of a third
    rle += b"\0\0"  # end of line
rle += b"\0\1"  # end of picture
put("rle8-32x16.bmp", bmp(32, 16, 8, [], pal, compression=1, data=rle))
put("bitfields32-20x10.bmp",
    bmp(20, 10, 32, [bytes(v for x in range(20) for v in (*pixel(x, y, 20, 10)[::-1], 128)) for y in range(10)],
        compression=3, masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)))
put("mono-17x9.bmp", bmp(17, 9, 1, [pad(bytes([0b10101010 ^ y, 0b11001100, 0b10000000])) for y in range(9)],
                         b"\0\0\0\0\xff\xff\xff\0"))


# ---- GIF (LZW written by hand)
def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, nxt = min_size + 1, end + 1
    bits, nbits, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8

    emit(clear)
    cur = b""
    for i in indices:
        s = cur + bytes([i])
        if s in table:
            cur = s
            continue
        emit(table[cur])
        if nxt < 4096:
            table[s] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([k]): k for k in range(clear)}
            size, nxt = min_size + 1, end + 1
        cur = bytes([i])
    if cur:
        emit(table[cur])
    emit(end)
    if nbits:
        out.append(bits & 255)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b"\0"


def gif(w, h, frames, transparent=None):
    colours = b"".join(bytes(pixel(i, 15 - i, 16, 16)) for i in range(16))
    data = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF3, 0, 0) + colours
    if len(frames) > 1:
        data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0"
    for indices in frames:
        flags = 1 if transparent is not None else 0
        data += b"\x21\xf9\x04" + bytes([flags | 8]) + struct.pack("<H", 5) + bytes([transparent or 0]) + b"\0"
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + lzw(indices, 4)
    return data + b"\x3b"


put("still-32x24.gif", gif(32, 24, [[(x // 4 + y // 3) % 16 for y in range(24) for x in range(32)]]))
put("two-frames-transparent-20x20.gif",
    gif(20, 20, [[(x + y) % 16 for y in range(20) for x in range(20)], [(x * y) % 16 for y in range(20) for x in range(20)]],
        transparent=3))

# ---- ICO holding a 32-bit BMP (with its AND mask) and a PNG
dib = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, 0, 0, 0, 0, 0)
dib += b"".join(bytes(v for x in range(16) for v in (*pixel(x, y, 16, 16)[::-1], 200)) for y in range(16))
dib += b"\0\0\0\0" * 16
small_png = png(8, 8, 6, 8, [bytes(v for x in range(8) for v in (*pixel(x, y, 8, 8), 255)) for y in range(8)])
entries = 2
first = 6 + 16 * entries
ico = struct.pack("<HHH", 0, 1, entries)
ico += struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(dib), first)
ico += struct.pack("<BBBBHHII", 8, 8, 0, 0, 1, 32, len(small_png), first + len(dib))
put("two-sizes.ico", ico + dib + small_png)

# ---- PPM, PGM, PBM (binary and text), XPM, XBM
put("rgb-12x8.ppm", b"P6\n# seed\n12 8\n255\n" + bytes(v for y in range(8) for x in range(12) for v in pixel(x, y, 12, 8)))
put("gray-10x6.pgm", b"P5 10 6 255\n" + bytes((x * 25 + y * 7) & 255 for y in range(6) for x in range(10)))
put("bits-9x5.pbm", b"P4\n9 5\n" + bytes([0b10110011, 0b10000000] * 5))
put("text-4x3.ppm", b"P3\n4 3\n15\n" + b" ".join(str((x + y) % 16).encode() for y in range(3) for x in range(4) for _ in range(3)) + b"\n")
put("icon-8x6.xpm", b'''/* XPM */
static char *seed[] = {
"8 6 3 1",
"  c None",
". c #ff0000",
"+ c blue",
"  ..++  ",
" ..++.. ",
"..++..++",
"++..++..",
" ++..++ ",
"  ++..  "};
''')
put("checks-16x4.xbm", b'''#define seed_width 16
#define seed_height 4
static unsigned char seed_bits[] = {
  0x55, 0xaa, 0xaa, 0x55, 0x0f, 0xf0, 0xff, 0x00 };
''')
