#!/usr/bin/env python3
"""Packs the host tests' skin: the layouts given on the command line and the
pictures below, each one solid colour (straight ARGB), as a deflated ZIP.

    make_fixture_skin.py OUT.zip LAYOUT.xml...
"""
import os
import struct
import sys
import zipfile
import zlib

# name: (width, height, 0xAARRGGBB). Tests read these colours back from
# screenshots; keep them far apart.
PICTURES = {
    "ok_n.png": (60, 40, 0xFF3080C0),
    "ok_h.png": (60, 40, 0xFF40C040),
    "ok_p.png": (60, 40, 0xFFC04040),
    "off.png": (60, 40, 0xFF909090),
    "thumb_n.png": (10, 30, 0xFF606060),
    "thumb_h.png": (10, 30, 0xFF00A000),
    "thumb_p.png": (10, 30, 0xFFA000A0),
}


def png(width, height, argb):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    pixel = struct.pack("BBBB", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24)
    rows = b"".join(b"\x00" + pixel * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def main():
    out, layouts = sys.argv[1], sys.argv[2:]
    with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED) as archive:
        for path in layouts:
            archive.write(path, os.path.basename(path))
        for name, (width, height, argb) in sorted(PICTURES.items()):
            archive.writestr(name, png(width, height, argb))
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
