#!/usr/bin/env python3
"""Packs Korvane's package: the ZIP that the release service hands out and
Korvane Setup unpacks into the product folder.

    pack.py --out korvane-9.2.190.zip --version 9.2.190 --program Korvane.exe
            --uninstaller unins000.exe --files product/files [--strip STRIP]
            [--sign-dir DIR --signer SUBJECT [--ca NAME]]

At the package's root: Korvane.exe, unins000.exe, readme.txt (from FILES,
"{version}" filled in), every other file and folder below FILES, the data
file data/core.pak, and uninstall.lst, the uninstaller's list of all of these and of itself: one
path a line, "\\" between folders, a folder's path ending in "\\". Entries are
deflated; the same inputs give the same bytes. With --strip, the programs go
in without their debugging information; with --sign-dir, signed by the test
certificate of --signer issued by the test CA --ca (sign.py), as the installer
wants them.
"""
import argparse
import io
import os
import random
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sign  # noqa: E402

MANIFEST = "uninstall.lst"
# The installer keeps these for the user on every update: a package that
# brought one would overwrite the user's copy once and never again.
KEPT = {"set.ini", "hw.db", "korvane.zip"}
STAMP = (2024, 1, 1, 0, 0, 0)
# The product's data, as much as a real product brings: a download of the
# package takes long enough at the stand-in's paces for its progress to show.
CORE = "data/core.pak"
CORE_SIZE = 6 << 20


def program_bytes(path, strip):
    if not strip:
        with open(path, "rb") as f:
            return f.read()
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "program.exe")
        subprocess.run([strip, "-o", stripped, path], check=True)
        with open(stripped, "rb") as f:
            return f.read()


def package_entries(args):
    """(name in the archive, bytes or None for a folder), in archive order."""
    programs = [program_bytes(args.program, args.strip), program_bytes(args.uninstaller, args.strip)]
    if args.sign_dir:
        programs = [sign.sign(args.sign_dir, args.signer, data, args.ca) for data in programs]
    entries = [("Korvane.exe", programs[0]), ("unins000.exe", programs[1])]
    for folder, subfolders, files in os.walk(args.files):
        subfolders.sort()
        relative = os.path.relpath(folder, args.files).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        if prefix:
            entries.append((prefix, None))
        for name in sorted(files):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if prefix + name == "readme.txt":
                data = data.replace(b"{version}", args.version.encode())
            entries.append((prefix + name, data))
    entries.append((CORE, random.Random(CORE).randbytes(CORE_SIZE)))
    return entries


def manifest(names):
    lines = [name.replace("/", "\\") for name in names] + [MANIFEST]
    return ("".join(line + "\r\n" for line in lines)).encode()


def pack(entries):
    names = [name for name, _ in entries]
    for name in names:
        base = name.rstrip("/").rsplit("/", 1)[-1]
        if base.lower() in KEPT or name == MANIFEST:
            raise SystemExit(f"pack.py: a package must not bring {name}")
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in entries + [(MANIFEST, manifest(names))]:
            info = zipfile.ZipInfo(name, date_time=STAMP)
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10  # MS-DOS folder bit too
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o100644 << 16
                z.writestr(info, data, compresslevel=9)
    return buf.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--uninstaller", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--strip", help="strip tool of the programs' toolchain")
    parser.add_argument("--sign-dir", help="folder of the test signing certificates")
    parser.add_argument("--signer", help="subject of the signing certificate (sign.py)")
    parser.add_argument("--ca", default=sign.DEFAULT_CA, help="common name of the CA that issues it")
    args = parser.parse_args()
    data = pack(package_entries(args))
    # Whole or not at all: an interrupted build must not leave a package
    # that looks made.
    temporary = args.out + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
