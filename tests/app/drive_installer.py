#!/usr/bin/env python3
"""The wizard window (MainFrame, as the entry point makes it) in the test's
own host program, against the stand-in: clicks and keys with xdotool,
controls and window read from inside, reports made by the real install job
(or, for the display table, handed over as the job hands them).

    drive_installer.py CASE --build BUILD_DIR --host INSTALLER_HOST.exe
                       --standin-port PORT --child CHILD.exe --artifacts DIR
"""
import copy
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from installer import InstallerHost, replace_product  # noqa: E402
from standin import Standin  # noqa: E402
from xdrive import bed_environment, check, run_case, user_language, wait_until  # noqa: E402

DEFAULT_FOLDER = "C:\\Program Files (x86)"
START_TEXT = "Start initial download \u2026\u2026"
PRODUCT_KEY = "HKLM\\Software\\Korvane"


class Bed:
    """The prefix as the tests see it: its drive C, the registry, the fake
    browser's record."""

    def __init__(self, args):
        self.args = args
        self.env = bed_environment(args.build)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        self.browser_log = os.path.join(args.build, "tests", "support", "fakebrowser.log")

    def speaking(self, locale):
        """The same bed for a user of `locale` ("de_DE.UTF-8")."""
        other = copy.copy(self)
        other.env = user_language(self.args.build, self.env, locale)
        return other

    def reg(self, *words):
        return subprocess.run([os.path.join(self.args.build, "wine-run"), "reg", *words, "/reg:32"],
                              env=self.env, capture_output=True, text=True, timeout=60)

    def set_product_key(self, values):
        self.reg("delete", PRODUCT_KEY, "/f")
        for name, value in values.items():
            self.reg("add", PRODUCT_KEY, "/v", name, "/d", value, "/f")

    def browser_starts(self):
        try:
            with open(self.browser_log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def folder(self, name):
        """A fresh folder on drive C: its Linux path and its Windows name."""
        path = os.path.join(self.drive_c, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path, "C:\\" + name


def painted(png):
    """Whether a screenshot shows more than black."""
    mean = subprocess.run(["convert", png, "-format", "%[fx:mean]", "info:"], capture_output=True, text=True,
                          timeout=30).stdout
    return float(mean or 0) > 0.05


def guide_opened(bed, before):
    starts = bed.browser_starts()[len(before):]
    return [s for s in starts if "/korvane-download-guide-en-win.html" in s]


def tip(state):
    return state["controls"]["progress_tip"]["text"]


# -- cases --------------------------------------------------------------------

def case_folder_proposal(args, bed, standin, workdir):
    rows = [
        ({}, DEFAULT_FOLDER),
        ({"InstallDir": "D:\\Apps", "Version": "9.1.0"}, "D:\\Apps"),
        ({"InstallDir": "D:\\Apps"}, DEFAULT_FOLDER),
    ]
    try:
        for values, expected in rows:
            bed.set_product_key(values)
            with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
                shown = host.control("edit_dir")["text"]
                check(shown == expected, f"with {values} the field shows {shown!r}, not {expected!r}")
                host.command("close")
                check(host.wait_exit(30) == 0, "closed with 0")
    finally:
        bed.set_product_key({})


def case_keys_and_panel(args, bed, standin, workdir):
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        state = host.state()
        window = host.window(state)
        check((window["w"], window["h"]) == (656, 415), f"656 x 415: {window}")
        check(window["title"] == "KorvaneSetup", f"title {window['title']}")
        host.screenshot_window(os.path.join(args.artifacts, "configuration.png"), window)
        # Escape on the window (focused by a click on the logo) does
        # nothing, and Enter nothing either while no control has the
        # focus (Enter on a focused button presses it: drive_keyboard.py).
        host.screen.click(window["x"] + 320, window["y"] + 120)
        host.wait_state(lambda s: s["window"]["foreground"], 15, "the window in the foreground")
        check(state["focus"]["control"] == "btn_install", f"the window opens on Install: {state['focus']}")
        host.screen.key("Escape")
        host.command("focus KorvaneInstallGui -")
        host.screen.key("Return")
        state = host.state()
        check(state["window"]["visible"] and state["controls"]["wizard_setup_tab"]["page"] == 0 and
              not state["frame"]["workerRunning"], "Escape and Enter leave the window as it was")

        host.click("btn_show_more")
        state = host.wait_state(lambda s: s["window"]["h"] == 475, 15, "the panel")
        check(state["frame"]["moreShown"] and state["controls"]["btn_hide_more"]["visible"] and
              not state["controls"]["btn_show_more"]["visible"], f"panel shown: {state['frame']}")
        check((state["window"]["x"], state["window"]["y"]) == (window["x"], window["y"]), "top-left stays")
        host.screenshot_window(os.path.join(args.artifacts, "configuration-panel.png"), state["window"])
        host.click("btn_hide_more")
        state = host.wait_state(lambda s: s["window"]["h"] == 415, 15, "the panel hidden")
        check(not state["frame"]["moreShown"] and state["controls"]["btn_show_more"]["visible"], "hidden again")

        # The folder dialog, cancelled, changes nothing.
        host.click("btn_show_more")
        host.wait_state(lambda s: s["window"]["h"] == 475, 15, "the panel")
        host.click("btn_select_dir")
        # The shell's dialog, titled by the system; our title is inside it.
        dialog = wait_until(lambda: host.screen.windows_named("^Browse for Folder$"), 30, "the folder dialog")
        g = host.screen.geometry(dialog[0])
        shot = os.path.join(args.artifacts, "folder-dialog.png")
        wait_until(lambda: host.screen.screenshot(shot, g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) or
                   painted(shot), 30, "the folder dialog painted")
        # Its Cancel button, in the bottom right corner.
        host.screen.click(g["X"] + g["WIDTH"] - 50, g["Y"] + g["HEIGHT"] - 23)
        wait_until(lambda: not host.screen.windows_named("^Browse for Folder$"), 30, "the folder dialog gone")
        shown = host.control("edit_dir")["text"]
        check(shown == DEFAULT_FOLDER, f"a cancelled dialog changes nothing: {shown!r}")
        host.command("close")
        check(host.wait_exit(30) == 0, "closed with 0")


def case_folder_checks(args, bed, standin, workdir):
    base, base_win = bed.folder("Korvane Folder Checks")
    # The product folder cannot be made: a file holds its name.
    blocked, blocked_win = bed.folder("Korvane Blocked")
    open(os.path.join(blocked, "Korvane"), "w").close()
    # The probe cannot be written: a folder holds its name.
    unwritable, unwritable_win = bed.folder("Korvane Unwritable")
    os.makedirs(os.path.join(unwritable, "Korvane", ".lifile"))
    failures = [base_win + "\\missing", "Q:\\Nowhere", blocked_win, unwritable_win, ""]
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        for folder in failures:
            host.command("folder " + folder)
            host.click("btn_install")
            state = host.wait_state(lambda s: s["dialogs"]["PATH_MESSAGE_BOX"]["window"] is not None and
                                    s["dialogs"]["PATH_MESSAGE_BOX"]["window"]["visible"], 15, f"refused {folder!r}")
            check(state["controls"]["wizard_setup_tab"]["page"] == 0 and not state["frame"]["workerRunning"],
                  f"{folder!r}: still on the configuration page")
            check(state["dialogs"]["PATH_MESSAGE_BOX"]["count"] == 1, "one PathMessageBox for every failure")
            host.click_dialog("PATH_MESSAGE_BOX", "btn_ok")
            host.wait_state(lambda s: not s["dialogs"]["PATH_MESSAGE_BOX"]["window"]["visible"], 15, "hidden")
        check(not os.path.exists(os.path.join(base, "missing")), "nothing made for a missing folder")

        # A drive root: "D:\" + "\Korvane\" has a double backslash, which
        # Windows takes. The probe holds "09" until the clean-up.
        drive = os.path.join(os.path.dirname(bed.drive_c), "dosdevices", "d:")
        root, _ = bed.folder("Korvane Drive D")
        if os.path.lexists(drive):
            os.remove(drive)
        os.symlink(root, drive)
        try:
            standin.scenario("getversion=never_accepted")
            host.command("folder D:\\")
            host.click("btn_install")
            probe = os.path.join(root, "Korvane", ".lifile")

            def probe_holds():
                # Made first, then written: seen in between, it is empty.
                try:
                    with open(probe, "rb") as f:
                        return f.read() == b"09"
                except FileNotFoundError:
                    return False
            wait_until(probe_holds, 15, "the probe holding 09")
            state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 1, 15, "installing")
            check(state["frame"]["workerRunning"], "the installation started")
            host.command("close")
            check(host.wait_exit(60) == 0, "closed with 0")
        finally:
            os.remove(drive)


def case_display_table(args, bed, standin, workdir):
    before = bed.browser_starts()
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        rows = [("progress 45", 45, "45%"), ("stage 1", 2, "2%"), ("stage 2", 5, "5%"), ("progress 13", 13, "13%"),
                ("stage 3", 85, "85%"), ("stage 4", 95, "95%"), ("stage 5", 98, "98%")]
        for command, value, text in rows:
            host.command(command)
            state = host.wait_state(lambda s: tip(s) == text, 15, f"{command} -> {text}")
            check(state["controls"]["slr_progress"]["value"] == value, f"{command}: bar at {value}")
        for command, text in (("stage -2", "download error"), ("stage -3", "Unzip error")):
            host.command(command)
            state = host.wait_state(lambda s: tip(s) == text, 15, f"{command} -> {text}")
            check(state["controls"]["slr_progress"]["value"] == 98, "a failure leaves the bar")
        # One guide page for each failure report.
        wait_until(lambda: len(guide_opened(bed, before)) == 2, 30, "the guide page")
        # One argument, quoted, started as the desktop's user (the only way
        # the installer starts anything).
        for start in guide_opened(bed, before):
            check(start.endswith(' --single-argument "%s"' % args.guide), f"started as {start!r}")
        host.command("stage 10")
        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 2, 15, "the finish")
        check(state["window"]["h"] == 339 and state["controls"]["btn_close"]["visible"] and
              state["controls"]["btn_min"]["visible"], f"finish: {state['window']}")
        host.command("close")
        check(host.wait_exit(30) == 0, "closed with 0")


def install_from_scratch(args, bed, host, folder_win, type_it=False):
    """Shows the panel, puts the folder in the field and clicks Install."""
    host.click("btn_show_more")
    host.wait_state(lambda s: s["window"]["h"] == 475, 15, "the panel")
    if type_it:
        host.click("edit_dir")
        host.wait_state(lambda s: s["window"]["foreground"], 15, "the window in the foreground")
        host.screen.key("ctrl+a")
        host.screen.type(folder_win)
        host.wait_state(lambda s: s["controls"]["edit_dir"]["text"] == folder_win, 15, "the typed folder")
    else:
        host.command("folder " + folder_win)
    host.click("btn_install")


def case_complete_installation(args, bed, standin, workdir):
    folder, folder_win = bed.folder("Korvane Test Apps")
    # Slow enough to watch: the start report waits, the package comes paced.
    standin.scenario("telemetry=slow&delay=2")
    standin.scenario("package=slow&piece=65536&delay_ms=100")
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        install_from_scratch(args, bed, host, folder_win, type_it=True)
        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 1, 15, "installing")
        check(state["window"]["h"] == 415, "the panel went with the start")
        check(not state["controls"]["btn_close"]["visible"] and not state["controls"]["btn_min"]["visible"],
              "no title buttons while installing")
        check(tip(state) in (START_TEXT, "2%"), f"first text: {tip(state)!r}")
        host.screenshot_window(os.path.join(args.artifacts, "installing-start.png"), state["window"])
        # Positions, then the banner's turn.
        state = host.wait_state(lambda s: tip(s).endswith("%") and 5 < s["controls"]["slr_progress"]["value"] < 85,
                                60, "download positions")
        host.screenshot_window(os.path.join(args.artifacts, "installing-download.png"), state["window"])
        pictures = [host.control("progress_png")["bkimage"]]
        for _ in range(2):
            state = host.wait_state(lambda s: s["controls"]["progress_png"]["bkimage"] != pictures[-1], 10,
                                    "the banner's next picture")
            pictures.append(state["controls"]["progress_png"]["bkimage"])
        check(pictures[1:] == ["file='bg1.jpg'", "file='bg0.jpg'"] or
              pictures[1:] == ["file='bg0.jpg'", "file='bg1.jpg'"], f"alternating banner: {pictures}")
        # Hidden (minimised) during the run, back at the finish.
        host.click("btn_hide")
        host.wait_state(lambda s: s["window"]["iconic"], 15, "minimised")
        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 2, 120, "the finish")
        window = state["window"]
        check(window["h"] == 339 and not window["iconic"], f"restored, 339 high: {window}")
        check(state["controls"]["btn_close"]["visible"] and state["controls"]["btn_min"]["visible"],
              "title buttons back")
        host.screenshot_window(os.path.join(args.artifacts, "finish.png"), window)

        # Start Now starts the product in its folder (a stand-in program
        # that records how it was started) once the end report is out.
        log = replace_product(folder, args.child)
        host.click("btn_exec")
        check(host.wait_exit(60) == 0, "Start Now ends the installer with 0")
        report = standin.end_report()
        check(report is not None and report["error"] == "success", f"the end report went out first: {report}")
        wait_until(lambda: os.path.exists(log), 30, "the product's start")
        with open(log, encoding="utf-8", errors="replace") as f:
            command_line, working_folder = f.read().splitlines()[:2]
        check(working_folder.rstrip("\\").lower() == (folder_win + "\\Korvane").lower(),
              f"working folder {working_folder!r}")
        check(command_line.startswith('"') and "Korvane.exe" in command_line, f"started as {command_line!r}")


def pixels(units, dpi):
    """A layout's units in pixels at `dpi`: every edge rounded half up, as the toolkit does."""
    return (units * dpi + 48) // 96


def set_display_dpi(bed, dpi):
    """The prefix's display scale; programs started afterwards see it."""
    out = subprocess.run([os.path.join(bed.args.build, "wine-run"), "reg", "add", "HKCU\\Control Panel\\Desktop",
                          "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                         env=bed.env, capture_output=True, text=True)
    check(out.returncode == 0, f"LogPixels {dpi}: {out.stdout}{out.stderr}")


# Controls of the configuration page and their rectangles in layout units
# (left, top, right, bottom).
SCALED_CONTROLS = {
    "btn_install": (198, 308, 458, 350),
    "btn_close": (615, 12, 640, 37),
    "btn_min": (580, 12, 605, 37),
}


def check_scaled(state, dpi):
    """Every control's pixels are its units at the scale, edge by edge."""
    for name, control in state["controls"].items():
        if control is None:
            continue
        units = control["units"]
        want = (pixels(units["x"], dpi), pixels(units["y"], dpi),
                pixels(units["x"] + units["w"], dpi) - pixels(units["x"], dpi),
                pixels(units["y"] + units["h"], dpi) - pixels(units["y"], dpi))
        got = (control["x"], control["y"], control["w"], control["h"])
        check(got == want, f"{dpi}: {name} at {got}, not {want} ({units})")


def moved_to(args, bed, workdir):
    """A window moved to a monitor of another scale (WM_DPICHANGED) takes the
    suggested rectangle and paints at the new scale."""
    set_display_dpi(bed, 96)
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        state = host.wait_state(lambda s: s["window"] is not None and s["window"]["visible"], 30, "the window")
        check(state["dpi"] == 96, f"starts at 96: {state['dpi']}")
        before = os.path.join(args.artifacts, "moved-96.png")
        host.screenshot_window(before, state["window"])
        for dpi in (144, 96):
            host.command(f"dpi {dpi}")
            state = host.wait_state(lambda s: s["dpi"] == dpi, 15, f"the scale {dpi}")
            window = state["window"]
            check((window["w"], window["h"]) == (pixels(656, dpi), pixels(415, dpi)), f"moved to {dpi}: {window}")
            check_scaled(state, dpi)
            host.screenshot_window(os.path.join(args.artifacts, f"moved-{dpi}-after.png"), window)
        host.command("close")
        check(host.wait_exit(30) == 0, "closed with 0")


def case_display_scales(args, bed, standin, workdir):
    """At 100, 125, 150 and 200 %: the window's size, the controls' rectangles
    and the pictures at the scale, Install and Start Now clicked where they
    show; a screenshot of each page at each scale."""
    try:
        moved_to(args, bed, workdir)
        for dpi in (96, 120, 144, 192):
            set_display_dpi(bed, dpi)
            folder, folder_win = bed.folder(f"Korvane Scale {dpi}")
            standin.reset()
            standin.scenario("package=slow&piece=262144&delay_ms=50")
            with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
                state = host.wait_state(lambda s: s["window"] is not None and s["window"]["visible"], 30, "the window")
                check(state["dpi"] == dpi, f"the window's DPI: {state['dpi']}, not {dpi}")
                window = state["window"]
                check((window["w"], window["h"]) == (pixels(656, dpi), pixels(415, dpi)), f"{dpi}: window {window}")
                for name, (left, top, right, bottom) in SCALED_CONTROLS.items():
                    control = state["controls"][name]
                    want = (pixels(left, dpi), pixels(top, dpi), pixels(right, dpi) - pixels(left, dpi),
                            pixels(bottom, dpi) - pixels(top, dpi))
                    got = (control["x"], control["y"], control["w"], control["h"])
                    check(got == want, f"{dpi}: {name} at {got}, not {want}")
                check_scaled(state, dpi)
                host.screenshot_window(os.path.join(args.artifacts, f"scale-{dpi}-1-config.png"), window)
                # The focus cue at the scale, round the licence link: its
                # white line is a pixel or more, the band just outside it.
                host.screen.wait_focus("^KorvaneSetup$")
                host.screen.key("Tab")
                state = host.wait_state(lambda s: s["focus"]["cue"] == "btn_EULA", 15, "the cue on the link")
                link = state["controls"]["btn_EULA"]
                gap = max(1, pixels(1, dpi))
                origin = state["client"]
                band_at = (origin["x"] + link["x"] + link["w"] // 2, origin["y"] + link["y"] - gap - 1)
                wait_until(lambda: host.screen.pixels(*band_at, 1, 1)[:3] == bytes((0x33, 0x33, 0x33)), 15,
                           f"{dpi}: the cue's band above the link")
                host.screenshot_window(os.path.join(args.artifacts, f"scale-{dpi}-1-config-cue.png"), window)
                # The dialogs at the same scale: the licence and the question
                # before quitting.
                for opener, dialog, size, closer in (("btn_EULA", "EULA_TXT", (770, 555), "btn_close"),
                                                     ("btn_close", "SMART_MESSAGE_BOX", (330, 180), "btn_cancel")):
                    host.click(opener)
                    state = host.wait_state(lambda s: s["dialogs"][dialog]["window"] is not None and
                                            s["dialogs"][dialog]["window"]["visible"], 15, dialog)
                    shown = state["dialogs"][dialog]["window"]
                    if size is not None:
                        check((shown["w"], shown["h"]) == (pixels(size[0], dpi), pixels(size[1], dpi)),
                              f"{dpi}: {dialog} {shown}")
                    for name, control in state["dialogs"][dialog]["controls"].items():
                        if control is not None:
                            units = control["units"]
                            check(control["w"] == pixels(units["x"] + units["w"], dpi) - pixels(units["x"], dpi),
                                  f"{dpi}: {dialog} {name} {control}")
                    host.screenshot_window(os.path.join(args.artifacts, f"scale-{dpi}-{dialog.lower()}.png"), shown)
                    host.click_dialog(dialog, closer)
                    host.wait_state(lambda s: s["dialogs"][dialog]["window"] is None or
                                    not s["dialogs"][dialog]["window"]["visible"], 15, f"{dialog} closed")
                host.click("btn_show_more")
                state = host.wait_state(lambda s: s["window"]["h"] == pixels(475, dpi), 15, "the panel")
                host.screenshot_window(os.path.join(args.artifacts, f"scale-{dpi}-2-panel.png"), state["window"])
                host.command("folder " + folder_win)
                host.click("btn_install")
                state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 1, 15, "installing")
                check(state["window"]["h"] == pixels(415, dpi), f"{dpi}: installing {state['window']}")
                host.screenshot_window(os.path.join(args.artifacts, f"scale-{dpi}-3-installing.png"), state["window"])
                state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 2, 120, "the finish")
                window = state["window"]
                check((window["w"], window["h"]) == (pixels(656, dpi), pixels(339, dpi)), f"{dpi}: finish {window}")
                check_scaled(state, dpi)
                host.screenshot_window(os.path.join(args.artifacts, f"scale-{dpi}-4-finish.png"), window)
                log = replace_product(folder, args.child)
                host.click("btn_exec")
                check(host.wait_exit(60) == 0, f"{dpi}: Start Now ends the installer with 0")
                wait_until(lambda: os.path.exists(log), 30, f"{dpi}: the product's start")
    finally:
        set_display_dpi(bed, 96)


def case_failures(args, bed, standin, workdir):
    rows = [("package=empty", "download error", "download error [file no exist]"),
            ("package=not_found", "Unzip error", "OpenZip error code 02")]
    for scenario, shown, reported in rows:
        folder, folder_win = bed.folder("Korvane Failure")
        standin.reset()
        standin.scenario(scenario)
        before = bed.browser_starts()
        with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
            install_from_scratch(args, bed, host, folder_win)
            state = host.wait_state(lambda s: tip(s) == shown, 90, shown)
            check(state["controls"]["wizard_setup_tab"]["page"] == 1, "stays on the installing page")
            check(state["controls"]["btn_close"]["visible"] and not state["controls"]["btn_min"]["visible"],
                  "the close button back after a failure, not the minimise button")
            host.screenshot_window(os.path.join(args.artifacts, f"failed-{scenario.split('=')[1]}.png"),
                                   state["window"])
            wait_until(lambda: not host.state()["frame"]["workerRunning"], 60, "the worker's end")
            report = standin.end_report()
            check(report is not None and report["error"].startswith(reported), f"end report: {report}")
            check(len(guide_opened(bed, before)) == 1, f"the guide page once: {bed.browser_starts()[len(before):]}")
            # The banner keeps turning.
            picture = host.control("progress_png")["bkimage"]
            host.wait_state(lambda s: s["controls"]["progress_png"]["bkimage"] != picture, 10, "the banner turning")
            # The keyboard is on the close button now. Closed with the mouse
            # once and with Enter once; a question would keep it open.
            check(host.state()["focus"]["control"] == "btn_close", "the focus on the close button")
            if scenario == rows[0][0]:
                host.click("btn_close")
            else:
                host.screen.wait_focus("^KorvaneSetup$")
                host.screen.key("Return")
            check(host.wait_exit(30) == 0, "closed with 0, nothing asked")
        check(len(guide_opened(bed, before)) == 1, "still once")


def case_close_during_download(args, bed, standin, workdir):
    """Alt+F4 while the package comes: the run ends as cancelled, nothing
    installed; the next run goes on from what arrived."""
    folder, folder_win = bed.folder("Korvane Closed")
    # 3 MB, then silence, as a line that stopped.
    standin.scenario("package=stall&after=3000000")
    before = bed.browser_starts()
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        install_from_scratch(args, bed, host, folder_win)
        host.wait_state(lambda s: 5 < s["controls"]["slr_progress"]["value"] < 85, 60, "the download")
        # Alt+F4 on the window, as a user closes it.
        window = host.window()
        host.screen.click(window["x"] + 320, window["y"] + 100)
        host.wait_state(lambda s: s["window"]["foreground"], 15, "the window in the foreground")
        host.screen.key("alt+F4")
        # The message loop keeps going (the host still answers) while the
        # window waits for the job, hidden; a job that gives up at once may
        # have let it close already.
        host.wait_state_or_end(lambda s: s["window"] is None or not s["window"]["visible"], 15,
                               "the window hidden")
        check(host.wait_exit(60) == 0, "ended with 0")
    report = standin.end_report()
    check(report is not None and report["status"] == "1" and report["error"].endswith("[cancelled by user]"),
          f"end report: {report}")
    check(guide_opened(bed, before) == [], "a cancelled run opens no guide page")
    check(not os.path.exists(os.path.join(folder, "Korvane", "Korvane.exe")), "nothing was installed")
    kept = os.path.join(bed.drive_c, "ProgramData", "Korvane", "Downloads", "package.zip")
    check(os.path.exists(kept), "what arrived is kept")
    held = os.path.getsize(kept)

    # Run again: on from the bytes kept, to the end.
    standin.reset()
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        install_from_scratch(args, bed, host, folder_win)
        host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 2, 120, "the finish")
        host.command("close")
    packages = [r for r in standin.requests() if r["path"].startswith("/products/")]
    ranges = [dict((name.lower(), value) for name, value in r["headers"]).get("range") for r in packages]
    check(ranges[:1] == [f"bytes={held}-"], f"went on from byte {held}: {ranges}")
    check(os.path.exists(os.path.join(folder, "Korvane", "Korvane.exe")), "installed")
    check(not os.path.exists(kept), "nothing kept after the installation")


def case_report_handover(args, bed, standin, workdir):
    """A 200 MB download hands over fewer than 100 messages, and the final
    stage always arrives."""
    folder, folder_win = bed.folder("Korvane Handover")
    size = 200 * 1024 * 1024
    address = f"https://localhost:{args.https_port}/blob/{size}"
    standin.scenario("getversion=custom&body=" + urllib_quote('{"code":0,"durl":"%s","newver":"9.2.190"}' % address))
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        install_from_scratch(args, bed, host, folder_win)
        state = host.wait_state(lambda s: not s["frame"]["workerRunning"] and tip(s) == "Unzip error", 180,
                                "the end of the run")
        posted = state["frame"]["postedReports"]
        check(posted < 100, f"{posted} messages for a 200 MB download")
        print(f"{posted} report messages for a 200 MB download")
        check(any(r["path"] == f"/blob/{size}" for r in standin.requests()), "the big package was fetched")
        host.command("close")
        check(host.wait_exit(30) == 0, "closed with 0")


def urllib_quote(text):
    import urllib.parse
    return urllib.parse.quote(text, safe="")


def arguments(parser):
    parser.add_argument("--host", required=True)
    parser.add_argument("--child", required=True)
    parser.add_argument("--standin-port", type=int, required=True)
    parser.add_argument("--https-port", type=int, required=True)


def run(case, args):
    args.guide = f"https://localhost:{args.https_port}/korvane-download-guide-en-win.html"
    standin = Standin(args.standin_port)
    standin.reset()
    try:
        with tempfile.TemporaryDirectory() as workdir:
            # The folder the window proposes comes from the product's key,
            # which the installation tests leave behind; every case starts
            # from a machine without it, and without a download kept.
            bed = Bed(args)
            bed.set_product_key({})
            for name in ("package.zip", "package.txt"):
                path = os.path.join(bed.drive_c, "ProgramData", "Korvane", "Downloads", name)
                if os.path.exists(path):
                    os.remove(path)
            case(args, bed, standin, workdir)
    finally:
        standin.reset()


if __name__ == "__main__":
    sys.exit(run_case(globals(), arguments, run))
