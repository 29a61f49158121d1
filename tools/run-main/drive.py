#!/usr/bin/env python3
"""The main job's run of KorvaneSetup.exe (test build) under Wine against the
stand-in, and what it installed.

    drive.py --build BUILD --program KorvaneSetup.exe --standin-port PORT
             --package PACKAGE --shots DIR [--person]

Without --person it clicks through the wizard itself, on the bed's display,
as a user would: Install into the folder it proposes, then Start Now; a
screenshot of every page and of Korvane's window goes into DIR. With
--person the bed runs on the person's display and the script waits for the
installer to end, however it ends. Either way it then prints what was
installed: the files, the registry values, the links, the version Korvane
reported in its log and the end report the stand-in received.
"""
import argparse
import os
import pwd
import re
import struct
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from setup_window import FINISH, INSTALL, INSTALLING, START_NOW, Setup, registry  # noqa: E402
from standin import Standin  # noqa: E402
from xdrive import Failure, Program, Screen, bed_environment, wait_until  # noqa: E402

KEYS = ("HKLM\\Software\\Korvane", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane")
LINKS = ("C:\\users\\Public\\Desktop\\Korvane.lnk", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Korvane.lnk")
# A person may take their time; the window never waits longer for a click.
PERSON_TIMEOUT = 3600


class Bed:
    def __init__(self, args):
        self.env = bed_environment(args.build)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        user = pwd.getpwuid(os.getuid()).pw_name
        self.log = self.linux_path(f"C:\\users\\{user}\\AppData\\Local\\Korvane\\korvane.log")

    def linux_path(self, windows_path):
        return os.path.join(self.drive_c, *windows_path[3:].split("\\")) if windows_path[:3].upper() == "C:\\" else None

    def starts(self):
        """Korvane's starts as its log has them."""
        try:
            with open(self.log, encoding="latin-1") as f:
                return [dict(field.split("=", 1) for field in line.split("\t")) for line in f.read().splitlines() if line]
        except FileNotFoundError:
            return []


def link_target(path):
    """The local path a shell link points to (its LinkInfo), or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        flags = struct.unpack_from("<I", data, 0x14)[0]
        at = 0x4C
        if flags & 0x1:  # an item list comes first
            at += 2 + struct.unpack_from("<H", data, at)[0]
        if not flags & 0x2:
            return None
        info_flags, _, local_path = struct.unpack_from("<3I", data, at + 8)
        if not info_flags & 0x1:
            return None
        return data[at + local_path:data.index(b"\0", at + local_path)].decode("latin-1")
    except (OSError, struct.error, ValueError):
        return None


def drive(args, env, standin, known_starts, bed):
    """Install, then Start Now, with a screenshot of every page."""
    shots = args.shots
    setup = Setup(args, env)
    try:
        setup.settled_shot(os.path.join(shots, "1-configuration.png"))
        print(f"configuration page: {shots}/1-configuration.png")
        setup.click(INSTALL)
        setup.wait_height(INSTALLING)
        wait_until(lambda: any(p.startswith("/products/") for p in standin.paths()), 120, "the download")
        setup.shot(os.path.join(shots, "2-installing.png"))
        print(f"installing page:    {shots}/2-installing.png")
        setup.wait_height(FINISH, 300)
        setup.settled_shot(os.path.join(shots, "3-finish.png"))
        print(f"finish page:        {shots}/3-finish.png")
        setup.click(START_NOW)
        setup.program.wait(60)
        screen = Screen(env)
        window = wait_until(lambda: screen.windows_named("^Korvane "), 60, "Korvane's window")[0]
        wait_until(lambda: bed.starts()[known_starts:], 30, "Korvane's start in its log")

        def area():
            g = screen.geometry(window)
            return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) if g else None
        screen.settled_screenshot(os.path.join(shots, "4-korvane.png"), area)
        print(f"Korvane's window:   {shots}/4-korvane.png")
    finally:
        setup.program.kill()


def wait_for_person(args, env, standin, known_starts, bed):
    print("The installer's window is open on your display: click through it.", flush=True)
    installer = Program(args.build, [args.program], env=env)
    try:
        installer.wait(PERSON_TIMEOUT)
    finally:
        installer.kill()
    # Start Now starts Korvane as the installer ends.
    if "/install_end" in standin.paths():
        try:
            wait_until(lambda: bed.starts()[known_starts:], 15, "Korvane's start")
        except Failure:
            pass


def wait_for_korvane_closed(env):
    screen = Screen(env)
    if screen.windows_named("^Korvane "):
        print("\nKorvane is running on your display: close its window to end.", flush=True)
        wait_until(lambda: not screen.windows_named("^Korvane "), PERSON_TIMEOUT, "Korvane's window to close",
                   poll=0.5)


def report(args, env, standin, bed, known_starts):
    product_key = registry(args, env, KEYS[0])
    folder = registry(args, env, KEYS[1]).get("InstallLocation") or (product_key.get("InstallDir", "") + "\\Korvane")
    print(f"\n== Files in {folder}")
    root = bed.linux_path(folder)
    if root and os.path.isdir(root):
        for current, subfolders, files in os.walk(root):
            subfolders.sort()
            for name in sorted(files):
                path = os.path.join(current, name)
                print(f"    {os.path.relpath(path, root).replace(os.sep, chr(92)):<24} {os.path.getsize(path):>9} bytes")
    else:
        print("    (no such folder)")

    print("\n== Registry (32-bit view)")
    for key in KEYS:
        values = registry(args, env, key)
        print(f"  {key}" + ("" if values else ": missing"))
        for name, value in values.items():
            print(f"      {name:<16} {value}")

    print("\n== Links")
    for link in LINKS:
        path = bed.linux_path(link)
        if os.path.exists(path):
            print(f"  {link} -> {link_target(path) or '(target unreadable)'}")
        else:
            print(f"  {link}: missing")

    print("\n== Korvane's own report (its log)")
    starts = bed.starts()[known_starts:]
    if starts:
        for start in starts:
            print(f"  version {start.get('version')}, running from {start.get('folder')}, started {start.get('time')}")
    else:
        print("  Korvane was not started")

    print("\n== The end report the stand-in received")
    ends = [r for r in standin.requests() if r["path"] == "/install_end"]
    print(f"  POST /install_end {ends[-1]['body']}" if ends else "  none")
    status = re.search(r"(?:^|&)status=(\d+)", ends[-1]["body"]) if ends else None
    return 0 if status and status.group(1) == "0" else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--standin-port", type=int, required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--person", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    bed = Bed(args)
    env = bed.env
    standin = Standin(args.standin_port)
    standin.reset()
    # Paced so that the installing page can be seen (and taken): about four
    # seconds for the whole package.
    piece = max(4096, os.path.getsize(args.package) // 40)
    standin.scenario(f"package=slow&piece={piece}&delay_ms=100")
    known_starts = len(bed.starts())
    try:
        if args.person:
            wait_for_person(args, env, standin, known_starts, bed)
        else:
            drive(args, env, standin, known_starts, bed)
    except Failure as failure:
        print(f"run-main: {failure}", file=sys.stderr)
        report(args, env, standin, bed, known_starts)
        return 1
    status = report(args, env, standin, bed, known_starts)
    if args.person:
        wait_for_korvane_closed(env)
    return status


if __name__ == "__main__":
    sys.exit(main())
