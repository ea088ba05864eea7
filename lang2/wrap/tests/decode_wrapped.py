#!/usr/bin/env python3
"""Reads a wrapped script and prints each wrapped unit's parts, one line a part, written from
the description of the wrapped form alone (not from the writer's code):

    unit <header>
    kind <n> / version <n> / DKP, SCO, SLN, ATT, SEQ, XAT, AT1: <count> <values...>
    STR, RAW, CHR, NUM: each text or number as its bytes in hexadecimal ("-" for none)
    UDP <n> / RDID <flag> / HASH none, or count second | first array | chain nodes | owner | second array

Usage: decode_wrapped.py FILE.plb
"""
import sys


class Lines:
    def __init__(self, lines):
        self.lines = lines
        self.at = 0
        self.rest = None

    def line(self):
        if self.rest is not None:
            text, self.rest = self.rest, None
            return text
        text = self.lines[self.at]
        self.at += 1
        return text

    def unread(self, text):
        """What is left of a line: an empty last text leaves the next section on its line."""
        self.rest = text

    def number(self):
        return int(self.line().strip(), 16)


def signed32(v):
    return v - (1 << 32) if v >= 1 << 31 else v


def expand(tokens):
    values = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t.startswith(":"):
            count = int(t[1:], 16)
            values.extend([int(tokens[i + 1], 16)] * count)
            i += 2
        else:
            values.append(int(t, 16))
            i += 1
    return values


def read_run_list(src, n, k):
    if n == 0:
        assert src.line() == ""
        return []
    tokens = []
    while True:
        text = src.line()
        tokens.extend(text.split())
        if text.endswith(" ") or text == "":
            break
    values = expand(tokens)
    # A last run of exactly two equal values is written once.
    while len(values) < n:
        values.append(values[-1])
    assert len(values) == n, (len(values), n)
    return values


def paged(src):
    n = src.number()
    size = src.number()
    return read_run_list(src, n, 16 // size)


def texts(src):
    n = src.number()
    out = []
    if n == 0:
        return out
    pending = ""
    while len(out) < n:
        if not pending:
            pending = src.line()
        length_text, _, rest = pending.partition(" ")
        length = int(length_text, 16)
        if length == 0:
            out.append(b"")
            pending = rest
            continue
        data = bytearray()
        piece = rest
        while True:
            # A piece is closed by ":" at the line's end; "::" is a colon, ":n" a line feed.
            i = 0
            while i < len(piece):
                c = piece[i]
                if c == ":":
                    if i + 1 < len(piece) and piece[i + 1] == ":":
                        data += b":"
                        i += 2
                        continue
                    if i + 1 < len(piece) and piece[i + 1] == "n":
                        data += b"\n"
                        i += 2
                        continue
                    assert i == len(piece) - 1, "a lone colon closes the piece"
                    i += 1
                    continue
                data += c.encode("latin-1")
                i += 1
            if len(data) >= length:
                break
            piece = src.line()
        out.append(bytes(data))
        pending = ""
    if pending:
        src.unread(pending)
    return out


def numbers(src):
    n = src.number()
    out = []
    for _ in range(n):
        m = src.number()
        data = []
        while len(data) < m:
            data.extend(int(t, 16) for t in src.line().split())
        # After the bytes a line feed: an empty line when the last byte already ended one.
        if m % 16 == 0:
            assert src.line() == "", "a number ends with a line feed"
        out.append(data)
    assert src.line() == "", "the number section ends with one more line feed"
    return out


def hash_section(src):
    flag = src.number()
    if flag == 0:
        return ["none"]
    count = signed32(src.number())
    second = signed32(src.number())
    nodes = src.number()
    first = []
    while len(first) < count:
        first.extend(signed32(int(t, 16)) for t in src.line().split())
    if count % 8 == 0:
        assert src.line() == ""
    chain = []
    for _ in range(nodes):
        a, b, c = src.line().split()
        chain.append((int(a, 16), signed32(int(b, 16)), signed32(int(c, 16))))
    owner = src.number()
    spec = [signed32(src.number()) for _ in range(count)] if owner else []
    return [count, second, first, chain, owner, spec]


def decode(src, header):
    out = ["unit " + header]
    assert src.number() == 0
    for _ in range(16):
        assert src.number() == 0xABCD
    out.append("kind %d" % signed32(src.number()))
    out.append("version %d" % src.number())
    dkp = paged(src)
    strs = texts(src)
    nums_list = numbers(src)
    raws = texts(src)
    chrs = texts(src)
    n_hi = src.number()
    assert src.number() == 2
    hi = read_run_list(src, n_hi, 8)
    n_lo = src.number()
    assert src.number() == 2
    lo = read_run_list(src, n_lo, 8)
    at1 = [(((h << 4) | (h >> 12)) & 0xFFFF) << 16 | l for h, l in zip(hi, lo)]
    sco, sln, att, seq, xat = (paged(src) for _ in range(5))
    udp = src.number()
    rdid = src.number()
    h = hash_section(src)
    def nums(values):
        return " ".join(str(v) for v in values)

    def hexes(items):
        return " ".join(item.hex() if item else "-" for item in items)

    out.append("DKP " + nums(dkp))
    out.append("STR " + hexes(strs))
    out.append("NUM " + " ".join("".join("%02x" % b for b in n) or "-" for n in nums_list))
    out.append("RAW " + hexes(raws))
    out.append("CHR " + hexes(chrs))
    out.append("AT1 " + nums(at1))
    for name, values in (("SCO", sco), ("SLN", sln), ("ATT", att), ("SEQ", seq), ("XAT", xat)):
        out.append(name + " " + nums(values))
    out.append("UDP %d" % udp)
    out.append("RDID %d" % rdid)
    if h == ["none"]:
        out.append("HASH none")
    else:
        count, second, first, chain, owner, spec = h
        out.append("HASH %d %d | %s | %s | %d | %s" % (count, second, nums(first),
                   " ".join("%d,%d,%d" % node for node in chain), owner, nums(spec)))
    assert src.line() == "", "an empty line follows the sections"
    assert src.line() == "/", "a line holding / ends the unit"
    return out


def main():
    lines = open(sys.argv[1], encoding="latin-1").read().split("\n")
    src = Lines(lines)
    while src.at < len(lines):
        text = src.line()
        if text.endswith(" wrapped "):
            print("\n".join(decode(src, text[: -len(" wrapped ")])))


if __name__ == "__main__":
    main()
