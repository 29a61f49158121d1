#!/usr/bin/env python3
"""Makes the languages' tables as a program carries them, from skin/languages/<tag>.xml.

    language_table.py OUT --without PREFIX SOURCE...   # the installer's skin: all but PREFIX's texts
    language_table.py OUT --only PREFIX SOURCE...      # the uninstaller: only PREFIX's texts

OUT holds one Texts element per SOURCE, in the order given, under a Languages root: one entry
compresses the names and markup the tables share once. It is UTF-8 without a declaration; the
texts stay byte for byte, and nothing stands between the elements. A source that is not a table (root Texts with a language, Text
elements with a name and nothing but text) is refused, so that a broken table stops the build
rather than the program. Python 3 standard library only.
"""
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr


def table(source, mode, prefix, lines):
    try:
        root = ET.parse(source).getroot()
    except ET.ParseError as error:
        sys.stderr.write(f"{source}: {error}\n")
        return False
    if root.tag != "Texts" or not root.get("language"):
        sys.stderr.write(f"{source}: not a table of texts (a Texts root with its language)\n")
        return False
    attributes = "".join(f" {name}={quoteattr(root.get(name))}" for name in ("language", "font") if root.get(name))
    lines.append(f"<Texts{attributes}>")
    for text in root:
        name = text.get("name")
        if text.tag != "Text" or not name or len(text) or not text.text:
            sys.stderr.write(f"{source}: {text.tag} {name or ''}: a Text with a name and only text\n")
            return False
        if name.startswith(prefix) == (mode == "--only"):
            lines.append(f"<Text name={quoteattr(name)}>{escape(text.text)}</Text>")
    lines.append("</Texts>")
    return True


def main(argv):
    if len(argv) < 5 or argv[2] not in ("--without", "--only"):
        sys.stderr.write("usage: language_table.py OUT --without|--only PREFIX SOURCE...\n")
        return 2
    out, mode, prefix, sources = argv[1], argv[2], argv[3], argv[4:]
    lines = ["<Languages>"]
    for source in sources:
        if not table(source, mode, prefix, lines):
            return 1
    lines.append("</Languages>")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
