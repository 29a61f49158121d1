#!/usr/bin/env python3
"""Makes the layout of a document window (eula.xml, privacypolicy.xml) from the document's text.

    document_layout.py TEMPLATE SCROLLBAR TEXT SIZE TITLE OUT

TEMPLATE is skin/docs/document.xml.in; its @SIZE@ (the window's "width,height"), @TITLE@ (the
header strip's title), @SCROLLBAR@ and @LINES@ are filled in. The scroll-bar Default is copied as
written from SCROLLBAR (skin/default.xml), so the two cannot drift apart.

TEXT holds the document one label per line: the title line, an empty line, then the body, where
a line that starts with "## " is a section heading and an empty line separates paragraphs. No
line may be longer than 126 characters: a label does not wrap, and the window cuts what does
not fit. Python 3 standard library only.
"""
import re
import sys
from xml.sax.saxutils import escape

MAX_LINE = 126
HEADING = "## "
# The labels take the toolkit's inline markup; a document must never look like it.
MARKUP = set("<>{}")

TITLE_STYLE = 'font="6" height="30"'
GAP_STYLE = 'font="6" height="20"'
HEADING_STYLE = 'font="5" height="18"'
BODY_STYLE = 'font="0" height="16"'


def label(style, text):
    attributes = f'{style} textcolor="#000000" showhtml="true"'
    if text:
        attributes += ' text="' + escape(text, {'"': "&quot;"}) + '"'
    return f"<Label {attributes} />"


def document_labels(path, lines):
    problems = []
    if len(lines) < 3 or not lines[0] or lines[1]:
        problems.append(f"{path}: the title line, an empty line, then the body")
    labels = []
    for number, line in enumerate(lines, 1):
        if line != line.rstrip():
            problems.append(f"{path}:{number}: trailing blanks")
        if MARKUP & set(line):
            problems.append(f"{path}:{number}: none of {''.join(sorted(MARKUP))} in a document")
        if number == 1:
            style, text = TITLE_STYLE, line
        elif number == 2:
            style, text = GAP_STYLE, line
        elif line.startswith(HEADING):
            style, text = HEADING_STYLE, line[len(HEADING):]
        else:
            style, text = BODY_STYLE, line
        if len(text) > MAX_LINE:
            problems.append(f"{path}:{number}: {len(text)} characters, more than {MAX_LINE}")
        labels.append(label(style, text))
    return labels, problems


def main(argv):
    if len(argv) != 7:
        sys.stderr.write("usage: document_layout.py TEMPLATE SCROLLBAR TEXT SIZE TITLE OUT\n")
        return 2
    template_path, scrollbar_path, text_path, size, title, out = argv[1:]
    with open(template_path, encoding="utf-8") as f:
        template = f.read()
    with open(scrollbar_path, encoding="utf-8") as f:
        scrollbar = re.search(r"<Default\b[^>]*/>", f.read())
    if scrollbar is None:
        sys.stderr.write(f"document_layout.py: {scrollbar_path} declares no Default\n")
        return 1
    with open(text_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()  # the file's final line break
    labels, problems = document_labels(text_path, lines)
    if problems:
        sys.stderr.write("\n".join(problems) + "\n")
        return 1

    layout = (template.replace("@SIZE@", size)
              .replace("@TITLE@", escape(title, {'"': "&quot;"}))
              .replace("@SCROLLBAR@", scrollbar.group(0))
              .replace("@LINES@", "\n".join(labels)))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(layout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
