#!/usr/bin/env python3
"""Writes seeds for fuzz_rule_reach into fuzz/corpus/fuzz_rule_reach/: the GSUB and GPOS
tables of installed DejaVu fonts with the glyphs of their plain characters (U+0020 to
U+024F, read from the font's cmap), each with and without kerning, and the tables of the
report that asked for minutes of work (one substitution covering glyphs 0-65535 that every
subtable of every lookup points at). Input layout: see fuzz/fuzz_rule_reach.cpp.
Usage: python3 fuzz/seeds/make_rule_reach_seeds.py [OUT-DIR]"""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "corpus", "fuzz_rule_reach")
os.makedirs(out, exist_ok=True)


def tables(path):
    b = open(path, "rb").read()
    n = struct.unpack(">H", b[4:6])[0]
    t = {}
    for i in range(n):
        tag, _, off, ln = struct.unpack(">4sIII", b[12 + 16 * i:28 + 16 * i])
        t[tag] = b[off:off + ln]
    return t


def plain_glyphs(cmap):
    """Glyphs of U+0020..U+024F from the format-4 subtable of platform 3, encoding 1."""
    n = struct.unpack(">H", cmap[2:4])[0]
    for i in range(n):
        plat, enc, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (plat, enc) == (3, 1) and struct.unpack(">H", cmap[off:off + 2])[0] == 4:
            sub = cmap[off:]
            segs = struct.unpack(">H", sub[6:8])[0] // 2
            ends = struct.unpack(">%dH" % segs, sub[14:14 + 2 * segs])
            p = 16 + 2 * segs
            starts = struct.unpack(">%dH" % segs, sub[p:p + 2 * segs])
            deltas = struct.unpack(">%dh" % segs, sub[p + 2 * segs:p + 4 * segs])
            ro_at = p + 4 * segs
            ros = struct.unpack(">%dH" % segs, sub[ro_at:ro_at + 2 * segs])
            glyphs = []
            for c in range(0x20, 0x250):
                for s in range(segs):
                    if starts[s] <= c <= ends[s]:
                        if ros[s] == 0:
                            g = (c + deltas[s]) & 0xFFFF
                        else:
                            at = ro_at + 2 * s + ros[s] + 2 * (c - starts[s])
                            g = struct.unpack(">H", sub[at:at + 2])[0]
                            g = (g + deltas[s]) & 0xFFFF if g else 0
                        if g:
                            glyphs.append(g)
                        break
            return glyphs
    return []


def seed(kerning, glyphs, gsub, gpos):
    return (bytes([kerning]) + struct.pack(">H", len(glyphs)) + b"".join(struct.pack(">H", g) for g in glyphs) +
            struct.pack(">H", len(gsub)) + gsub + gpos)


def bomb(L, M):
    feature = struct.pack(">HH", 0, L) + b"".join(struct.pack(">H", i) for i in range(L))
    fl = struct.pack(">H", 1) + b"ccmp" + struct.pack(">H", 8) + feature
    ll = struct.pack(">H", L) + struct.pack(">H", 2 + 2 * L) * L
    lk = struct.pack(">HHH", 1, 0, M) + struct.pack(">H", 6 + 2 * M) * M
    sub = struct.pack(">HHh", 1, 6, 0) + struct.pack(">HHHHH", 2, 1, 0, 65535, 0)
    return struct.pack(">HHHHH", 1, 0, 0, 10, 10 + len(fl)) + fl + ll + lk + sub


fonts = "/usr/share/fonts/truetype/dejavu"
for name in ("DejaVuSans", "DejaVuSansMono", "DejaVuSerif"):
    path = os.path.join(fonts, name + ".ttf")
    if not os.path.exists(path):
        continue
    t = tables(path)
    glyphs = plain_glyphs(t[b"cmap"])
    for kerning in (0, 1):
        with open(os.path.join(out, "%s%s" % (name, "-kerned" if kerning else "")), "wb") as f:
            f.write(seed(kerning, glyphs, t.get(b"GSUB", b""), t.get(b"GPOS", b"")))
    if name == "DejaVuSans":
        ascii_glyphs = glyphs[:95]
        with open(os.path.join(out, "bomb-300x300"), "wb") as f:
            f.write(seed(0, ascii_glyphs, bomb(300, 300), b""))
        with open(os.path.join(out, "bomb-1000x2599"), "wb") as f:
            f.write(seed(0, ascii_glyphs, bomb(1000, 2599), b""))
