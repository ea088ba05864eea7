// The python the designer's object suites share to make an embedded object and to read the
// objects of a saved definition back, each suite's own script ending in these functions' use.
#pragma once

#include <string>

// make_chart(folder, target, clsid, colour): a compound file made by gsf, its root's class set
// by python to clsid, caching a 60x30 bitmap of the colour by ImageMagick as its picture, written
// to target; its bytes are returned. The folder holds the files made on the way.
inline const std::string kMakeChartFunction = R"py(import struct, subprocess, uuid
def make_chart(folder, target, clsid, colour):
    subprocess.run(["convert", "-size", "60x30", "xc:" + colour, "BMP3:" + folder + "/pic.bmp"], check=True)
    dib = open(folder + "/pic.bmp", "rb").read()[14:]
    pres = struct.pack("<IIIIiIIII", 0xFFFFFFFF, 8, 4, 1, -1, 0, 0, 1587, 794) + struct.pack("<I", len(dib)) + dib
    open(folder + "/\x02OlePres000", "wb").write(pres)
    subprocess.run(["gsf", "createole", "chart.ole", "\x02OlePres000"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = bytearray(open(folder + "/chart.ole", "rb").read())
    root = data.find("Root Entry".encode("utf-16-le"))
    data[root + 0x50:root + 0x60] = uuid.UUID(clsid).bytes_le
    open(target, "wb").write(data)
    return bytes(data)
)py";

// saved_objects(path): each boilerplate of a saved definition (its text) that holds an embedded
// object, with the object's bytes as its long field keeps them, the definition's order.
inline const std::string kSavedObjectsFunction = R"py(import re
def saved_objects(path):
    text = open(path).read()
    for block in re.findall(r"DEFINE  GUQ2_BOILERPLATE\nBEGIN\n(.*?)\nEND\n", text, re.S):
        length = int(re.search(r"OLE_LEN\s*=\s*(\d+)", block).group(1))
        if length == 0:
            continue
        words = re.search(r'OLE_LFID\s*=\s*\(BLONG\)\s*<<"(.*?)">>', block, re.S).group(1).split()
        yield block, b"".join(int(w, 16).to_bytes(4, "big") for w in words)[:length]
)py";
