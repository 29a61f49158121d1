#!/usr/bin/env python3
"""KorvaneSetup.exe (the test build) as a user runs it: started under Wine on
the test bed's display against the stand-in, clicked with xdotool, and
checked only from outside: its window (by title) and the dialogs', their
rectangles, screenshots, the stand-in's record, the files, the registry
values, the links and the product's start.

    drive_setup.py CASE --build BUILD_DIR --program KorvaneSetup.exe
                   --child CHILD.exe --standin-port PORT --artifacts DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from standin import Standin  # noqa: E402
from xdrive import Failure, Program, Screen, bed_environment, check, wait_until  # noqa: E402

# Client points of install.xml's controls (the window is frameless).
SHOW_MORE = (557, 395)
FOLDER_FIELD = (328, 450)
INSTALL = (328, 329)
START_NOW = (328, 277)
BLANK = (320, 120)  # the logo: takes the focus, does nothing


class Setup:
    def __init__(self, args, env):
        self.env = env
        self.screen = Screen(env)
        self.program = Program(args.build, [args.program], env=env)
        self.window = wait_until(lambda: self.screen.windows_named("^KorvaneSetup$"), 90, "the wizard window")[0]
        self.screen.park()

    def geometry(self):
        return self.screen.geometry(self.window)

    def wait_height(self, height, timeout=30):
        return wait_until(lambda: (lambda g: g if g and g["HEIGHT"] == height else None)(self.geometry()),
                          timeout, f"the window {height} pixels high")

    def click(self, point):
        g = self.geometry()
        self.screen.click(g["X"] + point[0], g["Y"] + point[1])

    def shot(self, path):
        g = self.geometry()
        self.screen.screenshot(path, g["X"], g["Y"], g["WIDTH"], g["HEIGHT"])


def registry(args, env, key):
    out = subprocess.run([os.path.join(args.build, "wine-run"), "reg", "query", key, "/reg:32"], env=env,
                         capture_output=True, text=True, timeout=60).stdout
    values = {}
    for line in out.splitlines():
        words = line.split(None, 2)
        if len(words) == 3 and words[1].startswith("REG_"):
            values[words[0]] = words[2].strip()
    return values


def fresh_folder(env, name):
    path = os.path.join(env["WINEPREFIX"], "drive_c", name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path, "C:\\" + name


def start_installation(setup, folder_win, artifacts):
    setup.shot(os.path.join(artifacts, "1-configuration.png"))
    setup.click(SHOW_MORE)
    setup.wait_height(475)
    setup.click(FOLDER_FIELD)
    setup.screen.key("ctrl+a")
    setup.screen.type(folder_win)
    setup.shot(os.path.join(artifacts, "2-folder.png"))
    setup.click(INSTALL)
    setup.wait_height(415)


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
        ends = [r for r in standin.requests() if r["path"] == "/install_end"]
        check("error=success" in ends[-1]["body"], ends[-1]["body"])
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
        # The user leaves with Alt+F4.
        setup.click(BLANK)
        setup.screen.key("alt+F4")
        check(setup.program.wait(30) == 0, "ended with 0")
    finally:
        setup.program.kill()


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--child", required=True)
    parser.add_argument("--standin-port", type=int, required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.artifacts = os.path.join(args.artifacts, args.case)
    os.makedirs(args.artifacts, exist_ok=True)
    standin = Standin(args.standin_port)
    standin.reset()
    try:
        CASES[args.case](args, bed_environment(args.build), standin)
    except Failure as failure:
        print(f"FAILED {args.case}: {failure}")
        return 1
    finally:
        standin.reset()
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
