#!/usr/bin/env python3
"""Drives the fixture program the way a user does, through the X server.

    drive_window.py CASE --build BUILD_DIR --app FIXTURE_APP.exe
                         --render RENDER_LAYOUT.exe --skin SKIN.zip

Starts the fixture window (korvane_toolkit_fixture_app, layout fixture.xml)
under the build tree's Wine bed, clicks, drags, types and rolls the wheel
with xdotool, takes screenshots with import, and checks what the window
logged. Every wait is bounded; the program is always ended.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdrive import SKIPPED, Failure, bed_environment, check, kill_tree, user_language  # noqa: E402

# fixture.xml, in client coordinates.
TITLE = (20, 20)       # Label in the caption band
GRIP = (170, 20)       # empty Control in the caption band
OK = (270, 20)         # Button btn_ok (240..300 x 0..40)
OFF = (330, 20)        # disabled Button btn_off
REPORT = (310, 57)     # Button btn_report: logs the window's state
EDIT = (100, 57)       # RichEdit "edit" (10..250 x 44..70)
COLUMN = (150, 140)    # the scrolling column (0..420 x 74..224), 20 lines of 20
THUMB_X = 415          # its scroll bar: 10 wide at the right edge
STRIP_Y = 221          # its 6-pixel drag strip along the bottom edge
COLOURS = {"normal": "3080C0", "hot": "40C040", "pushed": "C04040"}


class Window:
    def __init__(self, args, workdir, chinese=False):
        self.env = bed_environment(args.build)
        self.log = os.path.join(workdir, "window.log")
        open(self.log, "w").close()
        command = [args.app, "fixture.xml", "Z:" + self.log.replace("/", "\\")]
        # Under zh_CN.UTF-8 Wine's ANSI code page is 936, where a Chinese
        # character is typed as two bytes.
        env = user_language(args.build, self.env, "zh_CN.UTF-8") if chinese else self.env
        command = [os.path.join(args.build, "wine-run")] + command
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait_ready(self):
        ready = self.wait_for(lambda line: line.startswith("ready "), 60)
        self.x, self.y, self.width, self.height = map(int, ready.split()[1:])
        # Out of the way; without --sync, which would wait for ever were
        # the pointer there already.
        self.xdo("mousemove", "0", "0")
        self.pointer = (0, 0)

    def lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def wait_for(self, predicate, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.lines():
                if predicate(line):
                    return line
            if self.process.poll() is not None:
                raise Failure(f"the fixture program ended with {self.process.returncode}; log: {self.lines()}")
            time.sleep(0.05)
        raise Failure(f"timed out; log: {self.lines()}")

    def xdo(self, *words):
        subprocess.run(["xdotool", *words], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def follow(self):
        """Takes the window's place on the screen (after a drag) from the X
        server: the window has no frame, so it is the client origin."""
        found = subprocess.run(["xdotool", "search", "--name", "^KorvaneFixture$"],
                               env=self.env, timeout=30, capture_output=True, text=True).stdout.split()
        check(len(found) == 1, f"one fixture window on the display: {found}")
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]],
                             env=self.env, check=True, timeout=30, capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        self.x, self.y = int(values["X"]), int(values["Y"])

    def screen(self, point):
        return self.x + point[0], self.y + point[1]

    def wait_active(self, timeout=15):
        """Until the X server has given the fixture window the input focus:
        keys typed before that go elsewhere."""
        found = subprocess.run(["xdotool", "search", "--name", "^KorvaneFixture$"],
                               env=self.env, timeout=30, capture_output=True, text=True).stdout.split()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            active = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, timeout=30,
                                    capture_output=True, text=True).stdout.strip()
            if active and active in found:
                return
            time.sleep(0.05)
        raise Failure(f"the fixture window never had the focus: {found}")

    def move(self, point):
        sx, sy = self.screen(point)
        # --sync waits for the pointer to move: never ask for where it is.
        if (sx, sy) != self.pointer:
            self.xdo("mousemove", "--sync", str(sx), str(sy))
            self.pointer = (sx, sy)

    def press(self, point):
        self.move(point)
        self.xdo("mousedown", "1")

    def release(self, point):
        self.move(point)
        self.xdo("mouseup", "1")

    def click(self, point):
        self.press(point)
        self.release(point)

    def state(self):
        """Clicks btn_report and returns its state line, parsed; every event
        the window had before it is in the log by then."""
        count = len([l for l in self.lines() if l.startswith("state ")])
        self.click(REPORT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            states = [l for l in self.lines() if l.startswith("state ")]
            if len(states) > count:
                return dict(word.split("=", 1) for word in states[-1].split()[1:])
            time.sleep(0.05)
        raise Failure(f"no state; log: {self.lines()}")

    def events(self):
        return [l for l in self.lines() if not l.startswith(("state ", "ready ", "init "))]

    def pixel(self, point):
        """The colour on the screen at a client point, as RRGGBB."""
        sx, sy = self.screen(point)
        out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{sx}+{sy}", "-depth", "8", "txt:-"],
                             env=self.env, check=True, timeout=30, capture_output=True, text=True).stdout
        for word in out.split():
            if word.startswith("#") and len(word) in (7, 9):
                return word[1:7].upper()
        raise Failure(f"no pixel in {out!r}")

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", "-crop", f"{self.width}x{self.height}+{self.x}+{self.y}",
                        "+repage", path], env=self.env, check=True, timeout=30)

    def close(self):
        """Asks the window to close; failing that, ends the program (the
        Wine loader that wine-run started) by its process id."""
        if self.process.poll() is None:
            try:
                self.move(GRIP)
                self.xdo("key", "alt+F4")
                self.process.wait(timeout=15)
            except (subprocess.TimeoutExpired, subprocess.CalledProcessError, Failure):
                kill_tree(self.process)


def clicks_of(window, name):
    return [e for e in window.events() if e == f"click {name}"]


def case_click(w):
    w.click(OK)
    w.state()
    check(clicks_of(w, "btn_ok") == ["click btn_ok"], f"one click, with its sender: {w.events()}")


def case_press_leave_release(w):
    w.press(OK)
    w.move((OK[0], 60))
    w.release((OK[0], 60))
    w.state()
    check(clicks_of(w, "btn_ok") == [], f"no click: {w.events()}")


def case_disabled_button(w):
    w.click(OFF)
    w.state()
    check(clicks_of(w, "btn_off") == [], f"no click: {w.events()}")


def case_default_keys(w):
    w.click(GRIP)
    w.xdo("key", "Escape")
    w.xdo("key", "Return")
    w.state()
    keys = [e for e in w.events() if e.startswith(("defaultkey", "keydown"))]
    # Escape is consumed by the default key response; Enter goes on.
    check(keys == ["defaultkey 27", "defaultkey 13", "keydown 13"], f"keys: {keys}")


def case_caption_drag(w):
    before = w.state()["window"]
    left, top = map(int, before.split(",")[:2])
    for start in (GRIP, TITLE):
        w.press(start)
        for step in range(1, 6):
            w.move((start[0] + 10 * step, start[1] + 6 * step))
        w.release((start[0] + 50, start[1] + 30))
        # The window moved with the pointer.
        w.follow()
        moved = w.state()["window"].split(",")
        check(int(moved[0]) - left == 50 and int(moved[1]) - top == 30,
              f"dragged from {start}: {before} -> {moved}")
        left, top = int(moved[0]), int(moved[1])
    # A press on a Button (or a Text) does not move it.
    for start in (OK, (390, 20)):
        w.press(start)
        for step in range(1, 6):
            w.move((start[0] - 10 * step, start[1] + 6 * step))
        w.release((start[0] - 50, start[1] + 30))
        w.follow()
        after = w.state()["window"].split(",")
        check((int(after[0]), int(after[1])) == (left, top), f"pressed at {start}: moved to {after}")
    check(clicks_of(w, "btn_ok") == [], f"no click: {w.events()}")


def case_typing(w):
    w.click(EDIT)
    w.wait_active()
    w.xdo("type", "--delay", "20", "C:\\Work files")
    state = w.state()
    check(bytes.fromhex(state["edit"]).decode() == "C:\\Work files", f"typed: {state}")
    # Selection with Shift, replacing, the clipboard, non-ASCII.
    w.click(EDIT)
    w.xdo("key", "End", "ctrl+shift+Left", "ctrl+c", "BackSpace", "Home", "ctrl+v")
    w.xdo("type", "--delay", "20", " caf\u00e9")
    state = w.state()
    check(bytes.fromhex(state["edit"]).decode() == "files caf\u00e9C:\\Work ", f"edited: {state}")
    w.click(EDIT)
    w.xdo("key", "ctrl+a")
    w.xdo("type", "--delay", "20", "x")
    check(bytes.fromhex(w.state()["edit"]).decode() == "x", "Ctrl+A then typing replaces everything")


def case_typing_in_a_chinese_code_page(w):
    # Each character arrives as a lead byte and a trail byte of code page
    # 936; the field keeps them as the characters they make.
    w.click(EDIT)
    w.wait_active()
    w.xdo("type", "--delay", "40", "C:\\\u4e2d\u6587 \u00e9")
    state = w.state()
    check(bytes.fromhex(state["edit"]).decode() == "C:\\\u4e2d\u6587 \u00e9", f"typed: {state}")


def case_scrolling(w):
    check(w.state()["scroll"] == "0", "starts at the top")
    w.move(COLUMN)
    for _ in range(2):
        w.xdo("click", "5")
    rolled = int(w.state()["scroll"])
    check(rolled > 0, "the wheel scrolls down")
    w.move(COLUMN)
    w.xdo("click", "4")
    check(int(w.state()["scroll"]) < rolled, "and back up")
    # The thumb, dragged to the bottom of its rail, scrolls to the end:
    # 20 lines of 20 pixels in a column of 150 (74..224) scroll by 250; the
    # thumb is 150 * 150 / 400 = 56 high and travels 94.
    scroll = int(w.state()["scroll"])
    grab = (THUMB_X, 74 + 94 * scroll // 250 + 28)
    w.press(grab)
    for y in (120, 160, 200, 260):
        w.move((THUMB_X, y))
    w.release((THUMB_X, 260))
    check(w.state()["scroll"] == "250", f"thumb drag from {grab} to the end")


def case_drag_strip(w):
    check(w.state()["column"] == "150", "the column's height")
    w.press((100, STRIP_Y))
    for y in (STRIP_Y + 10, STRIP_Y + 25, STRIP_Y + 40):
        w.move((100, y))
    w.release((100, STRIP_Y + 40))
    check(w.state()["column"] == "190", "dragged 40 pixels down")


def case_hot_and_pushed(w):
    corner = (OK[0] - 25, 3)  # inside btn_ok, away from its text
    check(w.pixel(corner) == COLOURS["normal"], "normal picture")
    w.move(OK)
    time.sleep(0.2)
    check(w.pixel(corner) == COLOURS["hot"], "hot picture")
    w.xdo("mousedown", "1")
    time.sleep(0.2)
    check(w.pixel(corner) == COLOURS["pushed"], "pushed picture")
    w.move((OK[0], 60))
    time.sleep(0.2)
    check(w.pixel(corner) == COLOURS["normal"], "pressed but left: normal again")
    w.release((OK[0], 60))


def case_screenshot_matches_rendering(w, args, workdir):
    shot = os.path.join(workdir, "window.png")
    rendered = os.path.join(workdir, "rendered.png")
    w.screenshot(shot)
    subprocess.run([os.path.join(args.build, "wine-run"), args.render, "Z:" + args.skin.replace("/", "\\"),
                    "fixture.xml", "Z:" + rendered.replace("/", "\\")],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=120)
    result = subprocess.run(["compare", "-metric", "AE", shot, rendered, "null:"],
                            capture_output=True, text=True, timeout=60)
    check(result.stderr.strip() == "0", f"pixels differing from the rendering: {result.stderr.strip()}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--build", required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--skin", required=True)
    args = parser.parse_args()
    case = globals().get("case_" + args.case)
    if case is None:
        print(f"no case {args.case}", file=sys.stderr)
        return 2
    # ctest ends a case that runs too long with SIGTERM: clean up first.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if args.case == "typing_in_a_chinese_code_page" and not os.path.exists("/usr/share/i18n/locales/zh_CN"):
        print(f"{args.case}: skipped, the locales package (zh_CN) is not installed")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="korvane-drive-") as workdir:
        window = Window(args, workdir, chinese=args.case == "typing_in_a_chinese_code_page")
        try:
            window.wait_ready()
            if args.case == "screenshot_matches_rendering":
                case(window, args, workdir)
            else:
                case(window)
        except Failure as failure:
            print(f"{args.case}: {failure}", file=sys.stderr)
            return 1
        finally:
            window.close()
    print(f"{args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
