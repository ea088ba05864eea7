#!/usr/bin/env python3
"""Writes the seed corpus of field_text_fuzz: field texts (class row 13) in the stored form,
laid out as the harness reads them (top handle, version byte, pool image from pool offset 4)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "field_text")
os.makedirs(out, exist_ok=True)


def sm32(v):
    return struct.pack(">I", (0x80000000 | -v) if v < 0 else v)


class Pool:
    def __init__(self, record_size=89):
        self.data = bytearray(record_size)  # the top record comes first

    def add(self, block):
        handle = 4 + len(self.data)
        self.data += block
        return handle


def record(pool, text_part):
    head = bytes([13, 0, 1, 2]) + struct.pack(">iII", -1, 0, 0) + sm32(113) + b"\0\0" + bytes([1, 2, 3, 4, 5, 6, 0, 0])
    common = b"".join(sm32(v) for v in (1000, -2000, 30000, 4000, 900, -2100, 30200, 4200))
    pool.data[0:89] = (head + common + text_part).ljust(89, b"\0")


def seed(name, pool):
    with open(os.path.join(out, name), "wb") as f:
        f.write(struct.pack(">I", 4) + bytes([3]) + bytes(pool.data))


def simple():
    pool = Pool()
    text = pool.add(b"12,345.50\0")
    part = bytes([1, 0, 5, 4, 1]) + struct.pack(">I", 7) + struct.pack("<I", 9) + sm32(-180) + sm32(2500)
    part += struct.pack(">HI", 9, text)
    record(pool, part)
    seed("simple_text", pool)


def lines(bad_line=False):
    pool = Pool()
    t0 = pool.add(b"Total sales 2026\0")
    t1 = pool.add(b"Region North\0")
    r0 = pool.add(struct.pack("<IH", 3, 6) + struct.pack("<IH", 4, 10))
    r1 = pool.add(struct.pack("<IH", 5, 12))
    segs = pool.add(struct.pack(">HIII", 2, r0, 17, t0) + struct.pack(">HIII", 1, r1, 13, t1))
    start = 40 if bad_line else 0
    ls = b"".join(struct.pack(">HHHHH", s, n, st, fr, frc) + sm32(b) + sm32(w)
                  for s, n, st, fr, frc, b, w in ((0, 6, 0, 0, 6, -120, 3000), (0, 10, 6, 1, 10, -240, 5000),
                                                  (1, 12, start, 0, 12, 0, 4000)))
    lb = pool.add(ls)
    part = bytes([0, 1, 5, 4, 1]) + struct.pack(">I", 7) + struct.pack(">HIHI", 2, segs, 3, lb)
    record(pool, part)
    seed("line_outside_segment" if bad_line else "two_segments_three_lines", pool)


simple()
lines()
lines(bad_line=True)
