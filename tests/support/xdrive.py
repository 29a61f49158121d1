"""What the Wine GUI tests share: the bed's environment, a Windows program
under it whose processes are always ended, and a user's hands on the X
server (xdotool) and eyes (import).

Every wait is bounded and polls for an event; nothing sleeps a fixed time
to let something happen.
"""
import argparse
import os
import shlex
import signal
import subprocess
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Exit code of a case that cannot run here (ctest's SKIP_RETURN_CODE).
SKIPPED = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def bed_environment(build):
    """The Wine bed's environment (winebed.sh env), as a dictionary."""
    out = subprocess.run([os.path.join(SOURCE, "tools", "wine", "winebed.sh"), "env", build],
                         check=True, timeout=60, capture_output=True, text=True).stdout
    env = dict(os.environ)
    for line in out.splitlines():
        name, value = shlex.split(line.replace("export ", "", 1))[0].split("=", 1)
        env[name] = value
    return env


def user_language(build, env, name):
    """`env` for a user of the locale `name` ("zh_CN.UTF-8"): Wine takes the
    user's language and ANSI code page from it. The locale is compiled once
    into the build tree, as the machine may have none generated."""
    folder = os.path.join(build, "tests", "locales")
    if not os.path.isdir(os.path.join(folder, name)):
        os.makedirs(folder, exist_ok=True)
        language, charset = name.split(".")
        subprocess.run(["localedef", "-i", language, "-f", charset, os.path.join(folder, name)],
                       check=True, timeout=120, capture_output=True)
    return dict(env, LOCPATH=folder, KORVANE_BED_LANG=name)


def windows_path(path):
    """A Linux path as the Windows programs see it (drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_until(predicate, timeout, what, poll=0.05):
    """predicate()'s first true value; Failure naming `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(poll)


def children_of(parent):
    """The processes whose parent is `parent`, and theirs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            found.append(int(entry))
            found.extend(children_of(int(entry)))
    return found


def kill_tree(process):
    """Ends a process started here (the Wine loader) and all it started."""
    if process.poll() is None:
        for pid in [process.pid] + children_of(process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait(timeout=15)


class Program:
    """A Windows program started through the build tree's wine-run."""

    def __init__(self, build, args, env=None, stdout=subprocess.DEVNULL):
        self.env = env or bed_environment(build)
        self.process = subprocess.Popen([os.path.join(build, "wine-run")] + list(args), env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s")

    def kill(self):
        kill_tree(self.process)


class Screen:
    """The user's pointer, keyboard and eyes on the bed's display."""

    def __init__(self, env):
        self.env = env
        self.pointer = None

    def xdo(self, *words):
        subprocess.run(["xdotool", *words], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xdo_out(self, *words):
        return subprocess.run(["xdotool", *words], env=self.env, timeout=30, capture_output=True,
                              text=True).stdout

    def move(self, x, y):
        # --sync waits for the pointer to move: never ask for where it is.
        if (x, y) != self.pointer:
            self.xdo("mousemove", "--sync", str(x), str(y))
            self.pointer = (x, y)

    def park(self):
        self.xdo("mousemove", "0", "0")
        self.pointer = (0, 0)

    def wait_focus(self, name_pattern, timeout=15):
        """Until the X server has given the input focus to the window whose
        name matches: keys sent before that (a click gives it, without a
        window manager, but not at once) go to whatever had it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            focused = self.xdo_out("getwindowfocus").strip()
            if focused and focused in self.windows_named(name_pattern):
                return
            time.sleep(0.05)
        raise Failure(f"no window named {name_pattern!r} got the focus")

    def click(self, x, y):
        self.move(x, y)
        self.xdo("mousedown", "1")
        self.xdo("mouseup", "1")

    def drag(self, start, end, steps=5):
        self.move(*start)
        self.xdo("mousedown", "1")
        for step in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * step // steps,
                      start[1] + (end[1] - start[1]) * step // steps)
        self.xdo("mouseup", "1")

    def key(self, *keys):
        self.xdo("key", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "30", text)

    def windows_named(self, pattern):
        """X windows whose name matches the regular expression."""
        return self.xdo_out("search", "--name", pattern).split()

    def geometry(self, window):
        out = self.xdo_out("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return {k: int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")} if values else None

    def screenshot(self, path, x, y, width, height):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                       env=self.env, check=True, timeout=30)

    def pixels(self, x, y, width, height):
        """A part of the screen as raw RGB bytes."""
        return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                               "-depth", "8", "rgb:-"], env=self.env, check=True, timeout=30,
                              capture_output=True).stdout

    def settled_screenshot(self, path, area, timeout=15):
        """A screenshot of area() (x, y, width, height) once two looks in a
        row see the same place and picture: a window still being placed or
        painted is not taken."""
        last = None

        def settled():
            nonlocal last
            place = area()
            look = (place, self.pixels(*place)) if place else None
            found, last = look if look is not None and look == last else None, look
            return found

        (x, y, width, height), data = wait_until(settled, timeout, "the picture to settle", poll=0.1)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-", path], input=data,
                       env=self.env, check=True, timeout=30)


def save_screen(build, path):
    """The whole display as it was when a case failed (a crash dialog, a box
    that never went); nothing when the display cannot be read."""
    try:
        subprocess.run(["import", "-window", "root", path], env=bed_environment(build), timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except (OSError, subprocess.SubprocessError):
        pass


def run_case(namespace, add_arguments, run):
    """The command line of a case driver, `CASE --build DIR --artifacts DIR`
    and what add_arguments(parser) adds: the case is the function
    case_<CASE> of `namespace`; run(case, args) runs it, with args.artifacts
    a folder of the case's own. Returns the exit code."""
    cases = {name[len("case_"):]: f for name, f in namespace.items() if name.startswith("case_")}
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    add_arguments(parser)
    args = parser.parse_args()
    args.artifacts = os.path.join(args.artifacts, args.case)
    os.makedirs(args.artifacts, exist_ok=True)
    try:
        run(cases[args.case], args)
    except Failure as failure:
        print(f"FAILED {args.case}: {failure}")
        save_screen(args.build, os.path.join(args.artifacts, "screen-at-failure.png"))
        return 1
    print(f"passed {args.case}")
    return 0
