#!/usr/bin/env python3
"""Writes a cue-card file from a JSON description: the tests' card files and the suite's own.

    make_ccml.py description.json out.ccml

The description:
  {"charset": 31, "encoding": "latin-1", "magic": "ccml",
   "entries": [{"kind": "card"|"movie"|"topic"|"popup" or a number, "name": "...",
                "next": "..." (optional), "body": [node, ...]}, ...],
   "images": [{"name": "...", "format": "GIFF", "file": "x.gif", "width": 10, "height": 5}, ...],
   "cut": N (optional: the file ends after N bytes), "body_end": false (optional)}
A node is {"text": "..."}, {"tag": 513, "attrs": [[1284, 10], [1027, "text"]]} (attribute codes
of group 0x05 take a number, the others a string), {"style": 769, "count": 3} or {"end": 513}.
Numbers are big-endian; strings are counted, never terminated.
"""
import json
import struct
import sys

KINDS = {"card": 0x0101, "movie": 0x0102, "topic": 0x0103, "popup": 0x0104}


def counted(data: bytes) -> bytes:
    assert len(data) < 256
    return bytes([len(data)]) + data


def body(nodes, encoding, closed):
    out = struct.pack(">H", 0x0705)
    for n in nodes:
        if "text" in n:
            t = n["text"].encode(encoding)
            out += struct.pack(">HH", 0x0601, len(t)) + t
        elif "style" in n:
            out += struct.pack(">HB", n["style"], n.get("count", 0))
        elif "end" in n:
            out += struct.pack(">H", 0x8000 | n["end"])
        else:
            attrs = n.get("attrs", [])
            out += struct.pack(">HB", n["tag"], len(attrs))
            for code, value in attrs:
                out += struct.pack(">H", code)
                if code & 0xFF00 == 0x0500:
                    out += struct.pack(">H", value)
                else:
                    out += counted(value.encode(encoding))
    if closed:
        out += struct.pack(">H", 0x0706)
    return out


def directories(d, encoding, offsets, blocks):
    out = struct.pack(">H", 0x0701)
    for e, offset in zip(d.get("entries", []), offsets):
        kind = KINDS.get(e["kind"], e["kind"])
        out += struct.pack(">HHI", 0x0703, kind, offset) + counted(e["name"].encode(encoding))
        if "next" in e:
            out += struct.pack(">H", 0x0402) + counted(e["next"].encode(encoding))
        out += struct.pack(">H", 0x0704)
    out += struct.pack(">H", 0x0702)
    images_at = len(out)
    out += struct.pack(">H", 0x0708)
    for image, (offset, length) in zip(d.get("images", []), blocks):
        fmt = image["format"].encode("ascii")
        assert len(fmt) == 4
        out += struct.pack(">HII", 0x070A, offset, length) + fmt
        out += struct.pack(">HH", image["width"], image["height"]) + counted(image["name"].encode(encoding))
        out += struct.pack(">H", 0x070B)
    out += struct.pack(">H", 0x0709)
    return out, images_at


def main(description_path, out_path):
    """Header, the two directories, then the entry bodies and the image blocks: a cut at
    the end of the file falls in the last body or block."""
    with open(description_path) as f:
        d = json.load(f)
    encoding = d.get("encoding", "latin-1")
    bodies = [body(e.get("body", []), encoding, d.get("body_end", True)) for e in d.get("entries", [])]
    datas = []
    for image in d.get("images", []):
        with open(image["file"], "rb") as f:
            datas.append(f.read())
    # The directories' size does not depend on the offsets they hold.
    size, _ = directories(d, encoding, [0] * len(bodies), [(0, len(x)) for x in datas])
    at = 20 + len(size)
    offsets = []
    for b in bodies:
        offsets.append(at)
        at += len(b)
    blocks = []
    for data in datas:
        blocks.append((at, len(data)))
        at += 2 + len(data)
    dirs, images_at = directories(d, encoding, offsets, blocks)
    magic = d.get("magic", "ccml").encode("ascii")
    out = magic + struct.pack(">HHHIHI", 0, d.get("charset", 31), 0, 20, 0, 20 + images_at) + dirs
    for b in bodies:
        out += b
    for data in datas:
        out += struct.pack(">H", 0x0707) + data
    if "cut" in d:
        out = out[: d["cut"]]
    with open(out_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
