#!/usr/bin/env python3
"""Packs the skin archive that KorvaneSetup.exe carries as its "ZIPRES" 151 resource.

    pack.py OUT.zip [FILE...]

Every FILE becomes one deflated entry named by its base name, at the archive's root, in the
order given: no folders, no comment, no encryption. The toolkit finds entries without regard
to case, so two names that differ only in case are refused, as is a name given twice. Entry
times are fixed, so the same files always give the same bytes. Python 3 standard library only.
"""
import os
import sys
import zipfile

# The earliest time a ZIP entry can hold.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: pack.py OUT.zip [FILE...]\n")
        return 2
    out, files = argv[1], argv[2:]
    seen = {}
    for path in files:
        name = os.path.basename(path)
        if name.lower() in seen:
            sys.stderr.write(f"pack.py: {path} and {seen[name.lower()]} give the same entry name\n")
            return 1
        seen[name.lower()] = path

    partial = out + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(os.path.basename(path), FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0  # MS-DOS: no Unix modes in the archive
            with open(path, "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)
    os.replace(partial, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
