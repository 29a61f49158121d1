#!/usr/bin/env python3
"""Writes the C++ source of the toolkit's fixture skin from the packed skin archive.

    fixture_source.py SKIN.zip OUT.cpp

The fixture is the package as packed: every layout (.xml) is carried byte for byte, and every
picture (.png, .jpg) only by name and size, so that the fixture can draw one of one colour in
its place. Any other entry is refused: the fixture would silently lack it. Python 3 standard
library only.
"""
import os
import struct
import sys
import zipfile


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("no PNG header")
    return struct.unpack(">II", data[16:24])


def jpeg_size(data):
    if data[:2] != b"\xff\xd8":
        raise ValueError("no JPEG start")
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            raise ValueError(f"no marker at byte {at}")
        marker = data[at + 1]
        if marker == 0xFF:  # fill byte
            at += 1
            continue
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        # Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise ValueError("no frame header")


# Compilers need only take string literals of a few thousand bytes; a document is longer.
CHUNK = 4000


def c_string(data):
    """Bytes as C string literals, one per line of the file. Octal escapes have at most three
    digits, so the byte after one can never be read as part of it."""
    named = {ord('"'): '\\"', ord("\\"): "\\\\", ord("\n"): "\\n"}
    out = []
    for line in data.splitlines(keepends=True):
        text = "".join(named.get(b) or (chr(b) if 0x20 <= b < 0x7F else f"\\{b:03o}") for b in line)
        out.append(f'"{text}"')
    return "\n          ".join(out) if out else '""'


def chunks(data):
    """Whole lines of `data`, at most CHUNK bytes together unless one line is longer."""
    piece = b""
    for line in data.splitlines(keepends=True):
        if piece and len(piece) + len(line) > CHUNK:
            yield piece
            piece = b""
        piece += line
    yield piece


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: fixture_source.py SKIN.zip OUT.cpp\n")
        return 2
    archive_path, out = argv[1:]
    layouts, pictures, problems = [], [], []
    try:
        archive = zipfile.ZipFile(archive_path)
    except (OSError, zipfile.BadZipFile) as error:
        sys.stderr.write(f"fixture_source.py: {archive_path}: {error}\n")
        return 1
    with archive:
        for entry in archive.infolist():
            name = entry.filename
            data = archive.read(entry)
            extension = os.path.splitext(name)[1].lower()
            try:
                if extension == ".xml":
                    layouts.append((name, data))
                elif extension == ".png":
                    pictures.append((name, *png_size(data), "false"))
                elif extension == ".jpg":
                    pictures.append((name, *jpeg_size(data), "true"))
                else:
                    problems.append(f"{archive_path}: {name}: neither a layout nor a picture")
            except ValueError as error:
                problems.append(f"{archive_path}: {name}: {error}")
    if problems:
        sys.stderr.write("\n".join(problems) + "\n")
        return 1

    lines = [
        f"// Made by tools/skin-pack/fixture_source.py from {os.path.basename(archive_path)}; not to be edited.",
        '#include "toolkit/testing/fixture_skin_data.h"',
        "",
        "#include <initializer_list>",
        "#include <string_view>",
        "",
        "namespace {",
        "",
        "std::string joined(std::initializer_list<std::string_view> pieces) {",
        "  std::string text;",
        "  for (const std::string_view piece : pieces) text.append(piece);",
        "  return text;",
        "}",
        "",
        "}  // namespace",
        "",
        "const std::vector<FixtureLayout>& fixtureLayouts() {",
        "  static const std::vector<FixtureLayout> layouts = {",
    ]
    for name, data in layouts:
        lines.append(f'      {{"{name}", joined({{')
        for piece in chunks(data):
            lines.append(f"        std::string_view({c_string(piece)},")
            lines.append(f"                         {len(piece)}),")
        lines.append("      })},")
    lines += [
        "  };",
        "  return layouts;",
        "}",
        "",
        "const std::vector<FixturePicture>& fixturePictures() {",
        "  static const std::vector<FixturePicture> pictures = {",
    ]
    for name, width, height, jpeg in pictures:
        lines.append(f'      {{"{name}", {width}, {height}, {jpeg}}},')
    lines += ["  };", "  return pictures;", "}", ""]

    partial = out + ".partial"
    with open(partial, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))
    os.replace(partial, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
