#!/usr/bin/env python3
"""Packages that must never cost the user the installed product, made from a
good one, and the programs the signature check is tried on.

    make_bad_packages.py --package korvane-A.zip --sign-dir DIR --signer SUBJECT
                         --ca NAME --other-signer NAME --out FOLDER

In FOLDER: page.zip (an HTML page, as a portal sends with status 200),
cut.zip (the package cut in half), no-program.zip (without Korvane.exe),
huge.zip (one entry declares 1 PiB unpacked), grown.zip (one entry's data
runs past the size it declares), refused-name.zip (an entry
named lib/NUL.dll, last), stream-name.zip and short-name.zip (an unsigned
second Korvane.exe, last, as "Korvane.exe:x" and as "KORVAN~1.EXE"),
unsigned.zip, tampered.zip, other-signer.zip (its Korvane.exe so),
unsigned-uninstaller.zip, unsigned-library.zip (an unsigned lib/helper.dll),
unsigned-data.zip (an unsigned program named data/extra.dat),
grown-program.zip (a signed program lib/grown.dll whose data runs past the
1,000 bytes it declares), huge-program.zip (one, lib/huge.dll, that
declares 300 MB); and programs/
with the same Korvane.exe signed.exe, unsigned.exe, tampered.exe,
other-signer.exe (another common name), other-organisation.exe,
no-country.exe, other-country.exe (the maker's subject but that) and
other-issuer.exe (the maker's subject from a CA not the maker's).
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "package"))
import sign  # noqa: E402

PROGRAM = "Korvane.exe"
UNINSTALLER = "unins000.exe"
PAGE = (b"<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head>\n"
        b"<body><form action=\"/login\">Please sign in.</form></body></html>\n")


def entries_of(path):
    with zipfile.ZipFile(path) as z:
        return [(info, z.read(info)) for info in z.infolist()]


def zip_bytes(entries):
    out = tempfile.SpooledTemporaryFile()
    with zipfile.ZipFile(out, "w") as z:
        for info, data in entries:
            z.writestr(info, data)
    out.seek(0)
    return out.read()


def replaced(entries, name, data):
    return [(info, data if info.filename == name else old) for info, old in entries]


def unsigned(program):
    with tempfile.TemporaryDirectory() as work:
        signed, bare = os.path.join(work, "in.exe"), os.path.join(work, "out.exe")
        with open(signed, "wb") as f:
            f.write(program)
        subprocess.run(["osslsigncode", "remove-signature", "-in", signed, "-out", bare],
                       check=True, capture_output=True)
        with open(bare, "rb") as f:
            return f.read()


def tampered(program):
    """One byte of the code changed after signing: the digest no longer fits."""
    pe = struct.unpack_from("<I", program, 0x3C)[0]
    sections = pe + 24 + struct.unpack_from("<H", program, pe + 20)[0]
    raw_offset = struct.unpack_from("<I", program, sections + 20)[0]  # the first section's data
    at = raw_offset + 64
    return program[:at] + bytes([program[at] ^ 0xFF]) + program[at + 1:]


def with_entry(entries, name, data, declared):
    """The package and one more deflated entry `name` of `data` that declares
    `declared` bytes unpacked, in both headers (libzip checks they agree);
    beyond 32 bits in a zip64 field."""
    body = zip_bytes(entries)
    # Split the package at its central directory and add the entry in between.
    end = body.rindex(b"PK\x05\x06")
    count, cd_size, cd_offset = struct.unpack_from("<HII", body, end + 10)
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = deflate.compress(data) + deflate.flush()
    crc = zlib.crc32(data)
    if declared >= 0xFFFFFFFF:
        extra = struct.pack("<HHQ", 1, 8, declared)
        fields = (45, 0, 8, 0, 0x5821, crc, len(packed), 0xFFFFFFFF, len(name), len(extra))
    else:
        extra = b""
        fields = (20, 0, 8, 0, 0x5821, crc, len(packed), declared, len(name), 0)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, *fields) + name + extra + packed
    central = (struct.pack("<IH", 0x02014B50, fields[0]) + struct.pack("<HHHHHIIIHH", *fields)
               + struct.pack("<HHHII", 0, 0, 0, 0o100644 << 16, cd_offset) + name + extra)
    directory = body[cd_offset:cd_offset + cd_size] + central
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count + 1, count + 1, len(directory),
                       cd_offset + len(local), 0)
    return body[:cd_offset] + local + directory + tail


def huge(entries):
    """One more entry, empty, that declares 2**50 bytes unpacked."""
    return with_entry(entries, b"data/huge.bin", b"", 1 << 50)


def grown(entries):
    """One more entry, last, whose 256 KiB of data declare 1,000 bytes."""
    return with_entry(entries, b"data/grown.bin", bytes(range(256)) * 1024, 1000)


def with_part(subject, key, value):
    """`subject` ("/C=../O=../CN=..") with its `key` part set to `value`, or
    left out when `value` is None."""
    parts = [p for p in re.split(r"(?<!\\)/", subject) if p and not p.startswith(key + "=")]
    if value is not None:
        parts.insert(0, key + "=" + value)
    return "/" + "/".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", required=True)
    parser.add_argument("--sign-dir", required=True)
    parser.add_argument("--signer", required=True)
    parser.add_argument("--ca", default=sign.DEFAULT_CA)
    parser.add_argument("--other-signer", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    good = entries_of(args.package)
    program = dict((info.filename, data) for info, data in good)[PROGRAM]
    uninstaller = dict((info.filename, data) for info, data in good)[UNINSTALLER]
    bare = unsigned(program)
    programs = {
        "signed.exe": program,
        "unsigned.exe": bare,
        "tampered.exe": tampered(program),
        "other-signer.exe": sign.sign(args.sign_dir, with_part(args.signer, "CN", args.other_signer), bare, args.ca),
        "other-organisation.exe": sign.sign(args.sign_dir, with_part(args.signer, "O", args.other_signer), bare,
                                            args.ca),
        "no-country.exe": sign.sign(args.sign_dir, with_part(args.signer, "C", None), bare, args.ca),
        "other-country.exe": sign.sign(args.sign_dir, with_part(args.signer, "C", "FR"), bare, args.ca),
        "other-issuer.exe": sign.sign(args.sign_dir, args.signer, bare, "Korvane Other Code Signing CA"),
    }
    with open(args.package, "rb") as f:
        whole = f.read()
    def entry(name):
        return zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))

    nul = entry("lib/NUL.dll")
    packages = {
        "page.zip": PAGE,
        "cut.zip": whole[:len(whole) // 2],
        "no-program.zip": zip_bytes([e for e in good if e[0].filename != PROGRAM]),
        "huge.zip": huge(good),
        "grown.zip": grown(good),
        "refused-name.zip": zip_bytes(good + [(nul, b"not a device")]),
        "stream-name.zip": zip_bytes(good + [(entry("Korvane.exe:x"), bare)]),
        "short-name.zip": zip_bytes(good + [(entry("KORVAN~1.EXE"), bare)]),
        "unsigned.zip": zip_bytes(replaced(good, PROGRAM, programs["unsigned.exe"])),
        "tampered.zip": zip_bytes(replaced(good, PROGRAM, programs["tampered.exe"])),
        "other-signer.zip": zip_bytes(replaced(good, PROGRAM, programs["other-signer.exe"])),
        "unsigned-uninstaller.zip": zip_bytes(replaced(good, UNINSTALLER, unsigned(uninstaller))),
        "unsigned-library.zip": zip_bytes(good + [(entry("lib/helper.dll"), unsigned(uninstaller))]),
        "unsigned-data.zip": zip_bytes(good + [(entry("data/extra.dat"), bare)]),
        # Copied to be checked, neither may fill the disk.
        "grown-program.zip": with_entry(good, b"lib/grown.dll", program, 1000),
        "huge-program.zip": with_entry(good, b"lib/huge.dll", program, 300 << 20),
    }
    os.makedirs(os.path.join(args.out, "programs"), exist_ok=True)
    for folder, files in ((args.out, packages), (os.path.join(args.out, "programs"), programs)):
        for name, data in files.items():
            path = os.path.join(folder, name)
            with open(path + ".part", "wb") as f:
                f.write(data)
            os.replace(path + ".part", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
