#!/usr/bin/env python3
"""Re-deflates PNGs in place with zopfli, keeping every pixel, the colour
type and the bit depth: only the filters and the compressed stream change.
An icon (.ico) has each of its PNG pictures repacked the same way.

    repack_png.py FILE.png|FILE.ico...

Each scanline filter (none, sub, up, average, Paeth, and the per-line
minimum-sum heuristic) is tried; the smallest result is kept when it beats
the file as it is.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunks(data):
    at = 8
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind = data[at + 4:at + 8]
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfilter(raw, height, stride, bpp):
    lines, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        lines.append(line)
        prev = line
    return lines


def filtered(line, prev, kind, bpp):
    out = bytearray(len(line))
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        out[i] = (line[i] - (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
    return out


def refilter(lines, bpp, choice):
    prev, out = bytearray(len(lines[0])), bytearray()
    for line in lines:
        if choice == "min":
            options = [filtered(line, prev, k, bpp) for k in range(5)]
            kind = min(range(5), key=lambda k: sum(v if v < 128 else 256 - v for v in options[k]))
            body = options[kind]
        else:
            kind, body = choice, filtered(line, prev, choice, bpp)
        out += bytes([kind]) + body
        prev = line
    return bytes(out)


def zopfli(raw):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "d")
        with open(path, "wb") as f:
            f.write(raw)
        subprocess.run(["zopfli", "--zlib", "--i15", path], check=True)
        with open(path + ".zlib", "rb") as f:
            return f.read()


def repacked(data):
    """The PNG `data`, smaller if it can be; the same bytes otherwise."""
    parts = list(chunks(data))
    header = dict(parts)[b"IHDR"]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or interlace:
        return data
    bpp = CHANNELS[colour]
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    lines = unfilter(raw, height, width * bpp, bpp)
    best = min((zopfli(refilter(lines, bpp, choice)) for choice in (0, 1, 2, 3, 4, "min")), key=len)
    out = data[:8]
    for kind, body in parts:
        if kind == b"IDAT":
            if best is not None:
                out += chunk(b"IDAT", best)
                best = None
        else:
            out += chunk(kind, body)
    return out if len(out) < len(data) else data


def repacked_icon(data):
    """The icon `data` with each PNG picture repacked; the directory's sizes
    and offsets follow."""
    count = struct.unpack("<HHH", data[:6])[2]
    entries, pictures = [], []
    for i in range(count):
        entry = list(struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i]))
        picture = data[entry[7]:entry[7] + entry[6]]
        pictures.append(repacked(picture) if picture[:4] == b"\x89PNG" else picture)
        entries.append(entry)
    out, at = bytearray(data[:6]), 6 + 16 * count
    for entry, picture in zip(entries, pictures):
        entry[6], entry[7] = len(picture), at
        out += struct.pack("<BBBBHHII", *entry)
        at += len(picture)
    for picture in pictures:
        out += picture
    return bytes(out)


def repack(path):
    data = open(path, "rb").read()
    out = repacked_icon(data) if path.lower().endswith(".ico") else repacked(data)
    if len(out) < len(data):
        open(path, "wb").write(out)
    return len(data), min(len(out), len(data))


if __name__ == "__main__":
    before = after = 0
    for name in sys.argv[1:]:
        b, a = repack(name)
        before, after = before + b, after + a
    print(f"{before} -> {after} bytes")
