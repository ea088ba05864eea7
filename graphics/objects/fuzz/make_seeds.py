#!/usr/bin/env python3
"""Writes the seed corpus of stored_form_fuzz: small drawings in the stored form, one per class
and a group holding several, laid out as the harness reads them (top handle, version byte,
pool image starting at pool offset 4)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)


def sm32(v):
    return struct.pack(">I", (0x80000000 | -v) if v < 0 else v)


def sm16(v):
    return struct.pack(">H", (0x8000 | -v) if v < 0 else v)


class Pool:
    def __init__(self):
        self.data = bytearray()

    def add(self, block):
        handle = 4 + len(self.data)
        self.data += block
        return handle


def base(cls, flags=2, user=-1):
    return bytes([cls, 0, cls, flags]) + struct.pack(">iII", user, 0, 0)


def shape(cls, angle=0):
    return base(cls) + sm32(113) + sm16(angle) + bytes([1, 2, 3, 4, 5, 6, 0x29, 0x12])


def seed(name, pool, top, version=3):
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack(">I", top) + bytes([version]) + bytes(pool.data))


p = Pool()
seed("rectangle", p, p.add(shape(8) + sm32(-10) + sm32(20) + sm32(300) + sm32(400)))
p = Pool()
seed("rotated_oval", p, p.add(shape(6, 5760) + b"".join(sm32(v) for v in (10, 10, 100, 50, 20, 30))))
p = Pool()
seed("arc", p, p.add(shape(3, 64) + b"".join(sm32(v) for v in (0, 0, 1000, 500)) + sm16(5760) + sm16(17280) + b"\x01\x01"))
p = Pool()
seed("line", p, p.add(shape(5) + b"".join(sm32(v) for v in (0, 0, 100, -50)) + b"\x03"))
p = Pool()
seed("image_20014", p, p.add(base(4) + struct.pack(">H", 1) + b"".join(sm32(v) for v in (0, 0, 80, 60, 5, 5, 80, 60))), 2)
p = Pool()
seed("symbol", p, p.add(shape(10) + sm32(100) + sm32(-200) + b"\x05\x02"))
p = Pool()
points = p.add(b"".join(sm32(v) for v in (1, 2, -3, 4, 5, -6)))
seed("polygon", p, p.add(shape(7) + struct.pack(">II", 3, points) + b"\x01"))
p = Pool()
text = p.add(b"ab\n")
runs = p.add(struct.pack(">II", 3, text) + struct.pack(">H", 0) + b"\x05" + struct.pack(">II", 0, 0) + b"\x00\x00\x07")
lines = p.add(struct.pack(">II", 2, runs) + struct.pack(">II", 0, 0))
seed("text", p, p.add(shape(9) + sm32(-7) + sm32(9) + b"\x13" + sm32(40) + sm32(1000) + sm32(200) + b"\x01\x3a" +
                      struct.pack(">II", 2, lines)))
p = Pool()
rect = p.add(shape(8) + sm32(0) + sm32(0) + sm32(10) + sm32(10))
line = p.add(shape(5) + b"".join(sm32(v) for v in (0, 0, 5, 5)) + b"\x00")
array = p.add(struct.pack(">II", line, rect))
name_text = p.add(b"layer0")
name = p.add(struct.pack(">IHH", name_text, 6, 0))
group = bytearray(base(2) + struct.pack(">II", array, 2) + b"\x01")
group[12:16] = struct.pack(">I", name)
seed("group", p, p.add(bytes(group)))
p = Pool()
seed("rectangle_20006", p, p.add(bytes([8, 0, 8, 2]) + bytes(8) + sm32(5) + sm16(0) + bytes([1, 2, 3, 4, 5, 6, 0x29]) +
                                 b"".join(sm32(v) for v in (1, 2, 3, -4))), 0)
