#!/usr/bin/python3
# Regenerates the seed corpora of the codec fuzz targets from the reference tools
# (cjpeg, tiffcp, ImageMagick, sox). Each seed is the 4-byte parameter prefix that
# codec_fuzz.cpp reads (width - 1 over 11 bits, height - 1, flags) followed by a stream.
import os, struct, subprocess, sys, tempfile

here = os.path.dirname(os.path.abspath(__file__))
tmp = tempfile.mkdtemp()

def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def prefix(width, height, flags=0):
    w = width - 1
    return bytes([w & 0xFF, (w >> 8) & 7, height - 1, flags])

def save(name, index, data):
    d = os.path.join(here, "corpus", name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed%d" % index), "wb") as f:
        f.write(data)

def tiff_first_strip(path):
    b = open(path, "rb").read()
    le = b[:2] == b"II"
    e = "<" if le else ">"
    ifd = struct.unpack(e + "I", b[4:8])[0]
    n = struct.unpack(e + "H", b[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        t, typ, cnt, val = struct.unpack(e + "HHII", b[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
        if typ == 3 and cnt == 1:
            val = struct.unpack(e + "H", b[ifd + 10 + 12 * i: ifd + 12 + 12 * i])[0]
        tags[t] = (typ, cnt, val)
    def first(tag):
        typ, cnt, val = tags[tag]
        if cnt == 1:
            return val
        size = 2 if typ == 3 else 4
        return struct.unpack(e + ("H" if size == 2 else "I"), b[val:val + size])[0]
    off, count = first(273), first(279)
    return b[off:off + count]

def image(path, size, extra):
    run("convert", "-seed", "3", "-size", size, "plasma:fractal", *extra, path)

# TIFF-based codecs: PackBits, LZW (plain and predictor), fax.
cases = [
    ("pbit", ["-compress", "RLE", "-colorspace", "Gray", "-depth", "8"], 32, 24, 1),
    ("pbit", ["-compress", "RLE", "-depth", "8"], 16, 8, 3),
    ("lzwn", ["-compress", "LZW", "-colorspace", "Gray", "-depth", "8"], 40, 20, 0),
    ("lzwn", ["-compress", "LZW", "-depth", "8"], 16, 16, 1),
    ("lzwh", ["-compress", "LZW", "-define", "tiff:predictor=2", "-colorspace", "Gray", "-depth", "8"], 40, 20, 0),
    ("fxg3", ["-monochrome", "-compress", "Fax"], 64, 16, 0),
    ("fxg4", ["-monochrome", "-compress", "Group4"], 64, 16, 0),
    ("fxg4", ["-monochrome", "-compress", "Group4"], 300, 40, 0),
]
for i, (name, opts, w, h, flags) in enumerate(cases):
    path = os.path.join(tmp, "%d.tif" % i)
    image(path, "%dx%d" % (w, h), opts + ["-define", "tiff:rows-per-strip=%d" % h])
    save(name, i, prefix(w, h, flags) + tiff_first_strip(path))

# GIF image data.
for i, (w, h, colours) in enumerate([(32, 16, 256), (20, 10, 4)]):
    path = os.path.join(tmp, "g%d.gif" % i)
    image(path, "%dx%d" % (w, h), ["-colors", str(colours)])
    b = open(path, "rb").read()
    at = 13 + (3 << ((b[10] & 7) + 1) if b[10] & 0x80 else 0)
    while b[at] == 0x21:
        at += 2
        while b[at]:
            at += b[at] + 1
        at += 1
    flags = b[at + 9]
    at += 10 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0)
    at += 1
    data = b""
    while b[at]:
        data += b[at + 1: at + 1 + b[at]]
        at += b[at] + 1
    save("gifc", i, prefix(w, h) + data)

# JPEG streams from cjpeg.
for i, opts in enumerate([[], ["-sample", "1x1"], ["-grayscale"], ["-restart", "1B"]]):
    ppm = os.path.join(tmp, "j.ppm")
    image(ppm, "24x16", [])
    out = os.path.join(tmp, "j%d.jpg" % i)
    run("cjpeg", *opts, "-outfile", out, ppm)
    save("jpeg", i, prefix(24, 16) + open(out, "rb").read())

# Modified Huffman rows written by hand: 16 white; 3000 white; white 2, black 4, white 2.
save("hfg3", 0, prefix(16, 2) + bytes([0xA8, 0xA8]))
save("hfg3", 1, prefix(3000, 1) + bytes([0x01, 0xF3, 0x75, 0x90]))
save("hfg3", 2, prefix(8, 1) + bytes([0x70, 0x37, 0x00]))

# Run-length codings written by hand.
save("srle", 0, prefix(8, 2, 1) + bytes([0x80, 0x07, 0x05, 0x80, 0x00, 1, 2, 3, 4, 5, 6, 7]))
save("brle", 0, prefix(6, 2) + bytes([0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 2, 9, 1, 8, 1, 1, 2, 2, 0, 0, 0, 1]))
save("brle", 1, prefix(7, 1, 1) + bytes([3, 0x12, 0, 4, 0x34, 0x56, 0, 1]))

# Sound: silence trailers, delta codings, the own ADPCM file and MS ADPCM blocks from sox.
trailer = bytes(range(1, 11)) + struct.pack(">IIII", 4, 3, 10, 16)
for name in ("a1s2", "a1sl", "a1su"):
    save(name, 0, prefix(13, 1, 0) + trailer)
    save(name, 1, prefix(13, 1, 0x82) + trailer)
save("a1ad", 0, prefix(16, 1, 0x81) + bytes([128, 0x7F, 0x70, 0x08, 0x77, 0x00]))
save("a1as", 0, prefix(12, 1, 0x81) + bytes([128, 0x7F, 0x12, 0x34]) + struct.pack(">IIII", 2, 3, 6, 16))
save("adpc", 0, prefix(9, 1, 0x83) + b"QUENDAL ADPCM" + bytes(9) + bytes([2, 100, 0x77, 0x70, 0x18]))
wav = os.path.join(tmp, "s.wav")
run("sox", "-n", "-r", "8000", "-c", "1", "-b", "16", os.path.join(tmp, "src.wav"), "synth", "0.05", "sine", "440")
run("sox", os.path.join(tmp, "src.wav"), "-e", "ms-adpcm", wav)
b = open(wav, "rb").read()
at = b.find(b"data")
data = b[at + 8: at + 8 + struct.unpack("<I", b[at + 4:at + 8])[0]]
block_align = struct.unpack("<H", b[b.find(b"fmt ") + 20: b.find(b"fmt ") + 22])[0]
shift = {64: 0, 128: 1, 256: 2, 512: 3}[block_align]
save("msad", 0, prefix(1, 1, 2 | (shift << 3)) + data[:block_align * 2])
save("msad", 1, prefix(1, 1, 0x80 | 2 | (shift << 3)) + data[:block_align + 40])
print("seeds written")
