#!/usr/bin/env python3
"""KorvaneSetup.exe (the test build) as a user runs it: started under Wine on
the test bed's display against the stand-in, clicked with xdotool, and
checked only from outside: its window (by title) and the dialogs', their
rectangles, screenshots, the stand-in's record, the files, the registry
values, the links and the product's start.

    drive_setup.py CASE --build BUILD_DIR --program KorvaneSetup.exe
                   --child CHILD.exe --standin-port PORT --artifacts DIR
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from standin import Standin  # noqa: E402
from setup_window import BLANK, START_NOW, Setup, fresh_folder, registry, start_installation  # noqa: E402
from xdrive import Failure, bed_environment, check, run_case, wait_until  # noqa: E402


def case_complete_installation(args, env, standin):
    folder, folder_win = fresh_folder(env, "Korvane Setup Test")
    standin.scenario("package=slow&piece=524288&delay_ms=200")
    setup = Setup(args, env)
    try:
        start_installation(setup, folder_win, args.artifacts)
        wait_until(lambda: any(p.startswith("/products/") for p in standin.paths()), 60, "the download")
        setup.shot(os.path.join(args.artifacts, "3-installing.png"))
        setup.wait_height(339, 180)
        setup.shot(os.path.join(args.artifacts, "4-finish.png"))
        product = os.path.join(folder, "Korvane")
        check(os.path.exists(os.path.join(product, "Korvane.exe")), "Korvane.exe installed")
        key = registry(args, env, "HKLM\\Software\\Korvane")
        check(key.get("InstallDir") == folder_win and key.get("Version") == "9.2.190", f"product key: {key}")
        uninstall = registry(args, env, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane")
        check("unins000.exe" in uninstall.get("UninstallString", ""), f"uninstall entry: {uninstall}")
        drive_c = os.path.join(env["WINEPREFIX"], "drive_c")
        for link in ("users/Public/Desktop/Korvane.lnk", "ProgramData/Microsoft/Windows/Start Menu/Korvane.lnk"):
            check(os.path.exists(os.path.join(drive_c, link)), f"link {link}")
        # Start Now: the product (a program that records its start) in its
        # folder, and the installer ends with 0.
        shutil.copy(args.child, os.path.join(product, "Korvane.exe"))
        setup.click(START_NOW)
        check(setup.program.wait(60) == 0, "the installer ended with 0")
        log = os.path.join(product, "Korvane.log")
        wait_until(lambda: os.path.exists(log), 30, "the product's start")
        with open(log, encoding="utf-8", errors="replace") as f:
            working_folder = f.read().splitlines()[1]
        check(working_folder.rstrip("\\").lower() == (folder_win + "\\Korvane").lower(), working_folder)
        paths = standin.paths()
        check(paths[0] == "/install_start" and paths[-1] == "/install_end", f"requests: {paths}")
        report = standin.end_report()
        check(report["error"] == "success", f"end report: {report}")
    finally:
        setup.program.kill()


def case_failed_installation(args, env, standin):
    folder, folder_win = fresh_folder(env, "Korvane Setup Failure")
    standin.scenario("package=not_found")
    browser_log = os.path.join(args.build, "tests", "support", "fakebrowser.log")
    before = open(browser_log).read().splitlines() if os.path.exists(browser_log) else []
    setup = Setup(args, env)
    try:
        start_installation(setup, folder_win, args.artifacts)
        wait_until(lambda: "/install_end" in standin.paths(), 120, "the end report")
        guide = lambda: [l for l in open(browser_log).read().splitlines()[len(before):]  # noqa: E731
                         if "korvane-download-guide-en-win.html" in l] if os.path.exists(browser_log) else []
        wait_until(guide, 30, "the guide page")
        setup.shot(os.path.join(args.artifacts, "3-failed.png"))
        check(setup.geometry()["HEIGHT"] == 415, "stays on the installing page")
        check(len(guide()) == 1, "the guide page once")
        # The user leaves with Alt+F4, pressed again should the focus not
        # have been on the window yet (without a window manager a click is
        # all that gives it).
        for _ in range(3):
            setup.click(BLANK)
            setup.screen.key("alt+F4")
            try:
                setup.program.wait(10)
                break
            except Failure:
                continue
        check(setup.program.wait(30) == 0, "ended with 0")
    finally:
        setup.program.kill()


def arguments(parser):
    parser.add_argument("--program", required=True)
    parser.add_argument("--child", required=True)
    parser.add_argument("--standin-port", type=int, required=True)


def run(case, args):
    standin = Standin(args.standin_port)
    standin.reset()
    try:
        case(args, bed_environment(args.build), standin)
    finally:
        standin.reset()


if __name__ == "__main__":
    sys.exit(run_case(globals(), arguments, run))
