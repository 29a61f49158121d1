#!/usr/bin/env python3
"""Packages that must never cost the user the installed product, made from a
good one, and the programs the signature check is tried on.

    make_bad_packages.py --package korvane-A.zip --sign-dir DIR --signer SUBJECT
                         --ca NAME --other-signer NAME --version V --key KEY --key-id ID
                         --out FOLDER

Each is the maker's release in every other respect: a release manifest of
version V signed with the release key KEY lists what it holds, so that it is
refused for its own fault. Those whose fault is the release itself:
data-changed.zip (one data file's bytes other than its manifest says, its CRC
right), entry-more.zip and entry-missing.zip (one entry the manifest does not
list, one it lists missing), no-manifest.zip, other-key.zip (signed with a key
the installer does not know, under its id) and older.zip (a release of
version 9.2.100, signed as it should be).

In FOLDER: page.zip (an HTML page, as a portal sends with status 200),
cut.zip (the package cut in half), no-program.zip (without Korvane.exe),
huge.zip (one entry declares 1 PiB unpacked), grown.zip (one entry's data
runs past the size it declares), refused-name.zip (an entry
named lib/NUL.dll, last), stream-name.zip and short-name.zip (an unsigned
second Korvane.exe, last, as "Korvane.exe:x" and as "KORVAN~1.EXE"),
unsigned.zip, tampered.zip, other-signer.zip, impostor-ca.zip (its Korvane.exe so),
unsigned-uninstaller.zip, unsigned-library.zip (an unsigned lib/helper.dll),
unsigned-data.zip (an unsigned program named data/extra.dat),
grown-program.zip (a signed program lib/grown.dll whose data runs past the
1,000 bytes it declares), huge-program.zip (one, lib/huge.dll, that
declares 300 MB); and programs/
with the same Korvane.exe signed.exe, unsigned.exe, tampered.exe,
other-signer.exe (another common name), other-organisation.exe,
no-country.exe, other-country.exe (the maker's subject but that),
other-issuer.exe (the maker's subject from a CA not the maker's),
impostor-ca.exe (every name the maker's, from a CA of the maker's CA's name
with a key of its own) and rekeyed-signer.exe (the maker's CA certifying
the maker's names on another key).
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "package"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "release"))
import release  # noqa: E402
import sign  # noqa: E402

PROGRAM = "Korvane.exe"
UNINSTALLER = "unins000.exe"
PAGE = (b"<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head>\n"
        b"<body><form action=\"/login\">Please sign in.</form></body></html>\n")


def entries_of(path):
    """(name, bytes) of the package's entries, its uninstall list and manifest left out."""
    with zipfile.ZipFile(path) as z:
        return [(info.filename, z.read(info)) for info in z.infolist()
                if info.filename not in (release.LIST, release.MANIFEST)]


def other_key(folder):
    """A P-256 key that is not the release key, made once in `folder`."""
    os.makedirs(folder, exist_ok=True)
    key = os.path.join(folder, "other-release-key.pem")
    if not os.path.isfile(key):
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key + ".part"],
                       check=True, capture_output=True)
        os.replace(key + ".part", key)
    return key


class Release:
    """Packages of the maker's form: the entries deflated, the uninstall list, then
    raw `extras` (name, data, declared size: what a zip tool would not write), and
    the signed manifest last."""

    def __init__(self, version, key, key_id):
        self.version, self.key, self.key_id = version, key, key_id

    def __call__(self, entries, extras=(), listed_as=None, key=None, version=None, manifest=True):
        """`listed_as`: the entries the manifest lists, when not those the archive holds."""
        names = [name for name, _ in entries] + [name.decode() for name, _, _ in extras]
        entries = entries + [(release.LIST, release.uninstall_list(names))]
        out = tempfile.SpooledTemporaryFile()
        with zipfile.ZipFile(out, "w") as z:
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time=release.STAMP)
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data)
        out.seek(0)
        body = out.read()
        for name, data, declared in extras:
            body = with_entry(body, name, data, declared)
        if not manifest:
            return body
        listed = entries + [(name.decode(), data) for name, data, _ in extras]
        if listed_as is not None:
            listed = listed_as + [(release.LIST, release.uninstall_list([name for name, _ in listed_as]))]
        declared = {name.decode(): size for name, _, size in extras}
        text = release.signed_manifest(listed, version or self.version, "2024-01-01", key or self.key, self.key_id,
                                       declared)
        return with_entry(body, release.MANIFEST.encode(), text, len(text), stored=True)


def replaced(entries, name, data):
    return [(entry, data if entry == name else old) for entry, old in entries]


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


def changed(data):
    """`data` with its last byte other, its length the same."""
    return data[:-1] + bytes([data[-1] ^ 0x01])


def with_entry(body, name, data, declared, stored=False):
    """The archive `body` and one more entry `name` of `data` (deflated, or
    `stored`) that declares `declared` bytes unpacked, in both headers (libzip
    checks they agree); beyond 32 bits in a zip64 field."""
    # Split the package at its central directory and add the entry in between.
    end = body.rindex(b"PK\x05\x06")
    count, cd_size, cd_offset = struct.unpack_from("<HII", body, end + 10)
    if stored:
        method, packed = 0, data
    else:
        deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
        method, packed = 8, deflate.compress(data) + deflate.flush()
    crc = zlib.crc32(data)
    if declared >= 0xFFFFFFFF:
        extra = struct.pack("<HHQ", 1, 8, declared)
        fields = (45, 0, method, 0, 0x5821, crc, len(packed), 0xFFFFFFFF, len(name), len(extra))
    else:
        extra = b""
        fields = (20, 0, method, 0, 0x5821, crc, len(packed), declared, len(name), 0)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, *fields) + name + extra + packed
    central = (struct.pack("<IH", 0x02014B50, fields[0]) + struct.pack("<HHHHHIIIHH", *fields)
               + struct.pack("<HHHII", 0, 0, 0, 0o100644 << 16, cd_offset) + name + extra)
    directory = body[cd_offset:cd_offset + cd_size] + central
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count + 1, count + 1, len(directory),
                       cd_offset + len(local), 0)
    return body[:cd_offset] + local + directory + tail




def rekeyed(sign_dir, ca_name):
    """A folder of test certificates with the folder's CA `ca_name` and no
    signer yet: one made there gets a key of its own."""
    folder = os.path.join(sign_dir, "rekeyed")
    os.makedirs(folder, exist_ok=True)
    stem = sign.ca_stem(ca_name)
    for ending in (".pem", ".key"):
        target = os.path.join(folder, stem + ending)
        if not os.path.exists(target):
            with open(os.path.join(sign_dir, stem + ending), "rb") as f, open(target + ".part", "wb") as out:
                out.write(f.read())
            os.replace(target + ".part", target)
    return folder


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
    parser.add_argument("--version", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--key-id", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    good = entries_of(args.package)
    program = dict(good)[PROGRAM]
    uninstaller = dict(good)[UNINSTALLER]
    made = Release(args.version, args.key, args.key_id)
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
        # Every name the maker's, the keys not: a CA of the maker's CA's
        # name, and the maker's CA certifying another key.
        "impostor-ca.exe": sign.sign(os.path.join(args.sign_dir, "impostor"), args.signer, bare, args.ca),
        "rekeyed-signer.exe": sign.sign(rekeyed(args.sign_dir, args.ca), args.signer, bare, args.ca),
    }
    with open(args.package, "rb") as f:
        whole = f.read()
    packages = {
        "page.zip": PAGE,
        "cut.zip": whole[:len(whole) // 2],
        "no-program.zip": made([e for e in good if e[0] != PROGRAM]),
        # One more entry, empty, that declares 2**50 bytes unpacked.
        "huge.zip": made(good, [(b"data/huge.bin", b"", 1 << 50)]),
        # One more entry whose 256 KiB of data declare 1,000 bytes.
        "grown.zip": made(good, [(b"data/grown.bin", bytes(range(256)) * 1024, 1000)]),
        "refused-name.zip": made(good + [("lib/NUL.dll", b"not a device")]),
        "stream-name.zip": made(good + [("Korvane.exe:x", bare)]),
        "short-name.zip": made(good + [("KORVAN~1.EXE", bare)]),
        "unsigned.zip": made(replaced(good, PROGRAM, programs["unsigned.exe"])),
        "tampered.zip": made(replaced(good, PROGRAM, programs["tampered.exe"])),
        "other-signer.zip": made(replaced(good, PROGRAM, programs["other-signer.exe"])),
        "impostor-ca.zip": made(replaced(good, PROGRAM, programs["impostor-ca.exe"])),
        "unsigned-uninstaller.zip": made(replaced(good, UNINSTALLER, unsigned(uninstaller))),
        "unsigned-library.zip": made(good + [("lib/helper.dll", unsigned(uninstaller))]),
        "unsigned-data.zip": made(good + [("data/extra.dat", bare)]),
        # Copied to be checked, neither may fill the disk.
        "grown-program.zip": made(good, [(b"lib/grown.dll", program, 1000)]),
        "huge-program.zip": made(good, [(b"lib/huge.dll", program, 300 << 20)]),
        # The release itself.
        # Its length kept, so that only the bytes themselves can tell.
        "data-changed.zip": made(replaced(good, "data/config.ini", changed(dict(good)["data/config.ini"])),
                                 listed_as=good),
        "entry-more.zip": made(good + [("data/extra.txt", b"not the maker's")], listed_as=good),
        "entry-missing.zip": made([e for e in good if e[0] != "data/config.ini"], listed_as=good),
        "no-manifest.zip": made(good, manifest=False),
        "other-key.zip": made(good, key=other_key(args.out)),
        "older.zip": made(good, version="9.2.100"),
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
