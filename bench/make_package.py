#!/usr/bin/env python3
"""Korvane's package grown to a given size, for the installation benchmarks and
the tests of a line that breaks.

    make_package.py BASE.zip OUT.zip MEGABYTES

BASE.zip is the package the build made (tools/package/pack.py, product/).
OUT.zip holds the same entries and data/bench/partNNN.pak (8 MiB each,
random, so they do not compress) until it holds about MEGABYTES, packed again
by pack.py so that uninstall.lst names them too. Kept when OUT.zip is newer
than BASE.zip.
"""
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "package"))
import pack  # noqa: E402

PART = 8 << 20


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    base, out, megabytes = argv[1], argv[2], int(argv[3])
    if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(base):
        return 0
    entries = []
    with zipfile.ZipFile(base) as z:
        for info in z.infolist():
            if info.filename == pack.MANIFEST:
                continue
            entries.append((info.filename, None if info.is_dir() else z.read(info)))
    have = sum(len(data) for _, data in entries if data is not None)
    generator = random.Random(megabytes)
    entries.append(("data/bench/", None))
    for i in range(max(0, (megabytes * (1 << 20) - have + PART - 1) // PART)):
        entries.append((f"data/bench/part{i:03d}.pak", generator.randbytes(PART)))
    with open(out + ".part", "wb") as f:
        f.write(pack.pack(entries))
    os.replace(out + ".part", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
