"""KorvaneSetup.exe's wizard window as a user meets it from outside: found by
its title, clicked at the client points of install.xml's controls, told
apart by its height (475 with the folder panel, 415 while installing, 339 on
the finish page). Shared by the end-to-end tests and tools/run-main.
"""
import contextlib
import os
import shutil
import subprocess

from xdrive import Program, Screen, wait_until

# Client points of install.xml's controls (the window is frameless).
SHOW_MORE = (557, 395)
FOLDER_FIELD = (328, 450)
INSTALL = (328, 329)
START_NOW = (328, 277)
BLANK = (320, 120)  # the logo: takes the focus, does nothing

# The window's height on each page.
CONFIGURATION_WITH_FOLDER = 475
INSTALLING = 415
FINISH = 339


class Setup:
    def __init__(self, args, env, options=()):
        self.env = env
        self.screen = Screen(env)
        self.program = Program(args.build, [args.program, *options], env=env)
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

    def settled_shot(self, path, timeout=15):
        """shot() once the window stays put and is painted: not for a page
        that keeps changing (the installing page's progress)."""
        def area():
            g = self.geometry()
            return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) if g else None
        self.screen.settled_screenshot(path, area, timeout)


def registry(args, env, key):
    """The values of a key in the 32-bit view, {name: text}; empty when the
    key is missing."""
    out = subprocess.run([os.path.join(args.build, "wine-run"), "reg", "query", key, "/reg:32"], env=env,
                         capture_output=True, text=True, timeout=60).stdout
    values = {}
    for line in out.splitlines():
        words = line.split(None, 2)
        if len(words) == 3 and words[1].startswith("REG_"):
            values[words[0]] = words[2].strip()
    return values


def forget_installed_product(build, env):
    """No product key in the 32-bit view and no download kept: an
    installation then goes over no earlier release, whichever version the
    cases before it left, and downloads from the first byte."""
    subprocess.run([os.path.join(build, "wine-run"), "reg", "delete", "HKLM\\Software\\Korvane", "/f", "/reg:32"],
                   env=env, capture_output=True, timeout=60)
    downloads = os.path.join(env["WINEPREFIX"], "drive_c", "ProgramData", "Korvane", "Downloads")
    for name in ("package.zip", "package.txt"):
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(downloads, name))


def fresh_folder(env, name):
    """An empty folder on drive C: its Linux path and its Windows name."""
    path = os.path.join(env["WINEPREFIX"], "drive_c", name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path, "C:\\" + name


def start_installation(setup, folder_win, artifacts):
    """Types `folder_win` into the folder panel and clicks Install."""
    setup.settled_shot(os.path.join(artifacts, "1-configuration.png"))
    setup.click(SHOW_MORE)
    setup.wait_height(CONFIGURATION_WITH_FOLDER)
    setup.click(FOLDER_FIELD)
    setup.screen.wait_focus("^KorvaneSetup$")
    setup.screen.key("ctrl+a")
    setup.screen.type(folder_win)
    setup.settled_shot(os.path.join(artifacts, "2-folder.png"))
    setup.click(INSTALL)
    setup.wait_height(INSTALLING)
