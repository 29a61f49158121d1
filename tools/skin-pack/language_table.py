#!/usr/bin/env python3
"""Makes a language's table as a program carries it, from skin/languages/<tag>.xml.

    language_table.py SOURCE OUT --without PREFIX    # the installer's skin: all but PREFIX's texts
    language_table.py SOURCE OUT --only PREFIX       # the uninstaller: only PREFIX's texts

The texts stay byte for byte; the indentation between them goes. A source that is not a table
(root Texts with a language, Text elements with a name and nothing but text) is refused, so that a
broken table stops the build rather than the program. Python 3 standard library only.
"""
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr


def main(argv):
    if len(argv) != 5 or argv[3] not in ("--without", "--only"):
        sys.stderr.write("usage: language_table.py SOURCE OUT --without|--only PREFIX\n")
        return 2
    source, out, mode, prefix = argv[1:]
    try:
        root = ET.parse(source).getroot()
    except ET.ParseError as error:
        sys.stderr.write(f"{source}: {error}\n")
        return 1
    if root.tag != "Texts" or not root.get("language"):
        sys.stderr.write(f"{source}: not a table of texts (a Texts root with its language)\n")
        return 1
    attributes = "".join(f" {name}={quoteattr(root.get(name))}" for name in ("language", "font") if root.get(name))
    lines = [f'<?xml version="1.0" encoding="utf-8"?>\n<Texts{attributes}>']
    for text in root:
        name = text.get("name")
        if text.tag != "Text" or not name or len(text) or not text.text:
            sys.stderr.write(f"{source}: {text.tag} {name or ''}: a Text with a name and only text\n")
            return 1
        if name.startswith(prefix) == (mode == "--only"):
            lines.append(f"<Text name={quoteattr(name)}>{escape(text.text)}</Text>")
    lines.append("</Texts>\n")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
