#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_translation from the library's own German translation
(build/translations/corvela_de.qm): the file itself, the same with a context table and with
plural forms, and damaged copies (cut short, offsets and lengths past their section, a
placeholder repeated).

    python3 fuzz/seeds/make_translation_seeds.py build/translations/corvela_de.qm fuzz/corpus/fuzz_translation
"""
import pathlib
import struct
import sys

src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
qm = src.read_bytes()
out.mkdir(parents=True, exist_ok=True)


def section(tag, body):
    return bytes([tag]) + struct.pack(">I", len(body)) + body


def sections(data):
    p, found = 16, []
    while p < len(data):
        tag, n = data[p], struct.unpack(">I", data[p + 1:p + 5])[0]
        found.append((tag, p, data[p + 5:p + 5 + n]))
        p += 5 + n
    return found


parts = {tag: (at, body) for tag, at, body in sections(qm)}
hashes_at = parts[0x42][0] + 5
messages_at = parts[0x69][0] + 5
seeds = {
    "valid.qm": qm,
    "contexts.qm": qm + section(0x2F, b"\x00\x01\x00\x01\x00\x00\x07corvela\x00"),
    # one, few, many (as the Polish rules of lrelease are written)
    "numerus.qm": qm[:parts[0x88][0]] + section(0x88, bytes([0x11, 0x01, 0xFD, 0x32, 0x01, 0xFF, 0x14, 0x02, 0x04])),
    "cut.qm": qm[:messages_at + 40],
    "cut-header.qm": qm[:hashes_at - 2],
    "offset-past.qm": qm[:hashes_at + 4] + b"\x00\xff\xff\xff" + qm[hashes_at + 8:],
    "length-past.qm": qm[:messages_at + 1] + b"\x7f\xff\xff\xf0" + qm[messages_at + 5:],
    "odd-length.qm": qm[:messages_at + 4] + bytes([qm[messages_at + 4] - 1]) + qm[messages_at + 5:],
    "unsorted.qm": qm[:hashes_at] + qm[hashes_at + 8:hashes_at + 16] + qm[hashes_at:hashes_at + 8] + qm[hashes_at + 16:],
    "dependencies.qm": qm + section(0x96, section(0x96, b"corvela_fr")),
}
# A translation with a placeholder repeated: its record rewritten and every later offset moved.
first = messages_at
n = struct.unpack(">I", qm[first + 1:first + 5])[0]
hostile = "%1 %2 %2 %2 %2 %2".encode("utf-16-be")
grow = len(hostile) - n
msgs = qm[messages_at:messages_at + len(parts[0x69][1])]
msgs = msgs[:1] + struct.pack(">I", len(hostile)) + hostile + msgs[5 + n:]
table = bytearray(parts[0x42][1])
for i in range(0, len(table), 8):
    off = struct.unpack(">I", table[i + 4:i + 8])[0]
    if off > 0:
        table[i + 4:i + 8] = struct.pack(">I", off + grow)
seeds["placeholders.qm"] = (qm[:parts[0x42][0]] + section(0x42, bytes(table)) + section(0x69, msgs) +
                            qm[messages_at + len(parts[0x69][1]):])
for name, data in seeds.items():
    (out / name).write_bytes(data)
