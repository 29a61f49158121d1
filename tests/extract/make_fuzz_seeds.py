#!/usr/bin/env python3
"""Writes the fuzzer's starting archives into the folder given: hostile
names, stored and deflated data, folders, the extra fields whose times the
reader parses, and a damaged entry."""
import os
import shutil
import struct
import sys
import zipfile


def ntfs_times():
    block = struct.pack("<QQQ", 133000000000000000, 132000000000000000, 131000000000000000)
    return struct.pack("<IHH", 0, 1, len(block)) + block


def unix_times():
    return struct.pack("<BIII", 7, 1600000000, 1600000100, 1600000200)


def entry(name, extra=b"", method=zipfile.ZIP_DEFLATED, unix_mode=None):
    info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
    info.compress_type = method
    info.extra = extra
    if unix_mode is not None:
        info.create_system = 3
        info.external_attr = unix_mode << 16
    return info


def write(path, items):
    with zipfile.ZipFile(path, "w") as archive:
        for info, content in items:
            archive.writestr(info, content)


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    text = b"korvane module data " * 200
    write(os.path.join(folder, "names.zip"), [
        (entry("../x.dll"), b"x"),
        (entry("sub/../../y.dll"), b"y"),
        (entry("C:\\z.dll", method=zipfile.ZIP_STORED), b"z"),
        (entry("\\\\server\\share\\w.dll"), b"w"),
        (entry("a/b/.."), b"dots"),
        (entry("bin/NUL.dll"), b"device"),
        (entry("caf\u00e9/\u6570.txt"), b"utf-8"),
    ])
    write(os.path.join(folder, "content.zip"), [
        (entry("lib/"), b""),
        (entry("lib/core.dll", extra=ntfs_times()), text),
        (entry("Korvane.exe", extra=unix_times(), method=zipfile.ZIP_STORED), text[:300]),
        (entry("ro.txt", unix_mode=0o100444), b"read-only"),
        (entry("folder/", unix_mode=0o40755), b""),
    ])
    damaged = os.path.join(folder, "damaged.zip")
    write(damaged, [(entry("first.txt"), b"1"), (entry("broken.dll"), text)])
    with open(damaged, "r+b") as f:
        data = bytearray(f.read())
        middle = data.find(b"broken.dll") + 40
        data[middle:middle + 4] = b"\xff\xff\xff\xff"
        f.seek(0)
        f.write(data)


if __name__ == "__main__":
    main()
