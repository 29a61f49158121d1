#!/usr/bin/env python3
"""Korvane's package grown to a given size, for the installation benchmarks and
the tests of a line that breaks.

    make_package.py BASE.zip OUT.zip MEGABYTES RELEASE_KEY [CHANGED]

BASE.zip is the package the build made (tools/release/release.py, product/).
OUT.zip holds the same entries and data/bench/partNNN.pak (8 MiB each,
random, so they do not compress) until it holds about MEGABYTES, released
again (as BASE.zip's version) with the build's release key RELEASE_KEY (id
"test") so that its manifest and uninstall.lst name them too. The parts are
the same for every BASE.zip of the same MEGABYTES, but for the first CHANGED
of them (default 0), which are other bytes: an update of the same product.
Kept when OUT.zip is newer than BASE.zip.
"""
import os
import random
import re
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "release"))
import release  # noqa: E402

PART = 8 << 20


def main(argv):
    if len(argv) not in (5, 6):
        sys.stderr.write(__doc__)
        return 2
    base, out, megabytes, key = argv[1], argv[2], int(argv[3]), argv[4]
    changed = int(argv[5]) if len(argv) == 6 else 0
    if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(base):
        return 0
    files = {}
    with zipfile.ZipFile(base) as z:
        for info in z.infolist():
            if info.filename == release.MANIFEST:
                version = re.search(r"^version (\S+)$", z.read(info).decode(), re.M).group(1)
            elif info.filename != release.LIST and not info.is_dir():
                files[info.filename] = z.read(info)
    have = sum(len(data) for data in files.values())
    generator = random.Random(megabytes)
    for i in range(max(0, (megabytes * (1 << 20) - have + PART - 1) // PART)):
        files[f"data/bench/part{i:03d}.pak"] = generator.randbytes(PART)
        if i < changed:
            files[f"data/bench/part{i:03d}.pak"] = random.Random(-1 - i).randbytes(PART)
    try:
        data = release.release_package(files, version, "2024-01-01", key, "test")
    except release.Refused as refused:
        sys.stderr.write(f"make_package.py: {refused}\n")
        return 1
    release.write_whole(out, data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
