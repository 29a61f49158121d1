#!/usr/bin/env python3
"""The installer's four dialogs, opened from the wizard window the way a user
opens them and answered every way their layouts allow, with real input
(xdotool) on the test bed's display; their state is read inside the host
program through the Win32 API and the toolkit's controls.

    drive_dialogs.py CASE --build BUILD_DIR --host INSTALLER_HOST.exe --artifacts DIR
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from installer import MAIN_ACTIONS, InstallerHost, dialog_shown  # noqa: E402
from xdrive import check, run_case  # noqa: E402

WS_EX_TOPMOST = 0x8
WS_EX_TOOLWINDOW = 0x80
# WS_EX_WINDOWEDGE is asked for too, but the system keeps it only on
# windows with a caption or a sizing border, which a skinned window drops.
WS_THICKFRAME = 0x40000


def shown(host, cls):
    return dialog_shown(host.state(), cls)


def wait_shown(host, cls, visible=True):
    return host.wait_dialog(cls, visible)


def one_window(host, cls):
    count = host.dialog(cls)["count"]
    check(count == 1, f"one native window of {cls}, not {count}")


def focus_and_key(host, cls, point, *keys):
    """Gives the dialog the focus with a click at `point` (window
    coordinates) and presses `keys`."""
    window = host.dialog(cls)["window"]
    host.screen.click(window["x"] + point[0], window["y"] + point[1])
    # Keys go to whichever window has the focus: not before the click has
    # given it to the dialog.
    host.wait_state(lambda s: s["dialogs"][cls]["window"]["foreground"], 15, f"{cls} in the foreground")
    host.screen.key(*keys)


def escape_and_enter(host, cls, grip, reopen):
    """Escape leaves the box open, and so does Enter while no control has the
    focus; Enter with the focus on the box's main action presses it, which
    hides the box. Opened again, it is on its main action once more."""
    focus_and_key(host, cls, grip, "Escape")
    # A key is handled before the next command runs; the box is still there.
    check(shown(host, cls), f"Escape leaves {cls} open")
    host.command(f"focus {cls} -")
    focus_and_key(host, cls, grip, "Return")
    check(shown(host, cls), f"Return without a focused control leaves {cls} open")
    # The box has the keyboard already; a click on the grip could take the
    # focus from the button (a press on a label does).
    host.command(f"focus {cls} {MAIN_ACTIONS[cls]}")
    host.screen.key("Return")
    wait_shown(host, cls, visible=False)
    reopen()
    state = wait_shown(host, cls)
    check(state["dialogs"][cls]["focus"]["control"] == MAIN_ACTIONS[cls], f"{cls} opens on its main action")


def alt_f4_hides(host, cls, grip, open_it, button=None):
    """Alt+F4 on the (opened) dialog: hidden, the opener's button enabled
    again (its answer was false), and it opens again as the same window."""
    open_it()
    wait_shown(host, cls)
    focus_and_key(host, cls, grip, "alt+F4")
    state = wait_shown(host, cls, visible=False)
    check(state["window"]["visible"], "the installer's window stays")
    if button:
        check(state["controls"][button]["enabled"], f"{button} enabled again after Alt+F4")
    open_it()
    wait_shown(host, cls)
    one_window(host, cls)


def case_quit_confirmation(host, artifacts):
    cls = "SMART_MESSAGE_BOX"
    host.click("btn_close")
    state = wait_shown(host, cls)
    box = state["dialogs"][cls]["window"]
    check(not state["controls"]["btn_close"]["enabled"], "btn_close waits for the answer")
    check(box["title"] == "SmartMessageBox", f"title: {box['title']}")
    check(box["exstyle"] & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW) == WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
          f"topmost tool window: {box['exstyle']:#x}")
    check((box["w"], box["h"]) == (330, 180), f"size {box['w']}x{box['h']}")
    host.screenshot_window(os.path.join(artifacts, "quit-confirmation.png"), box)
    grip = (100, 15)  # the blue title band
    escape_and_enter(host, cls, grip, lambda: host.click("btn_close"))

    # "cancel": answer false, hidden.
    host.click_dialog(cls, "btn_cancel")
    state = wait_shown(host, cls, visible=False)
    check(state["controls"]["btn_close"]["enabled"], "cancel enables btn_close again")

    # Opened again, dragged by its title band, closed with its cross.
    host.click("btn_close")
    box = wait_shown(host, cls)["dialogs"][cls]["window"]
    one_window(host, cls)
    host.screen.drag((box["x"] + 100, box["y"] + 15), (box["x"] + 160, box["y"] + 55))
    moved = host.wait_state(lambda s: s["dialogs"][cls]["window"]["x"] != box["x"], 15, "the box moved")
    moved = moved["dialogs"][cls]["window"]
    check((moved["x"] - box["x"], moved["y"] - box["y"]) == (60, 40), f"dragged from {box} to {moved}")
    host.click_dialog(cls, "btn_close")
    state = wait_shown(host, cls, visible=False)
    check(state["controls"]["btn_close"]["enabled"], "the cross enables btn_close again")

    # It reopens where the user left it.
    host.click("btn_close")
    again = wait_shown(host, cls)["dialogs"][cls]["window"]
    check((again["x"], again["y"]) == (moved["x"], moved["y"]), f"reopened at {again}, left at {moved}")
    one_window(host, cls)
    host.click_dialog(cls, "btn_cancel")
    wait_shown(host, cls, visible=False)

    alt_f4_hides(host, cls, grip, lambda: host.click("btn_close"), "btn_close")

    # "yes": the box stays up while the installer's window closes and the
    # program ends.
    host.click_dialog(cls, "btn_ok")
    check(host.wait_exit(30) == 0, "the installer ended with 0")


def case_path_message(host, artifacts):
    cls = "PATH_MESSAGE_BOX"
    host.command("folder Q:\\Nowhere")
    host.click("btn_install")
    state = wait_shown(host, cls)
    box = state["dialogs"][cls]["window"]
    check(box["title"] == "PathMessageBox", f"title: {box['title']}")
    check(box["exstyle"] & WS_EX_TOOLWINDOW and not box["exstyle"] & WS_EX_TOPMOST, f"a tool window, not topmost: {box['exstyle']:#x}")
    check(state["controls"]["wizard_setup_tab"]["page"] == 0, "still on the configuration page")
    host.screenshot_window(os.path.join(artifacts, "path-message.png"), box)
    escape_and_enter(host, cls, (100, 15), lambda: host.click("btn_install"))
    host.click_dialog(cls, "btn_ok")
    wait_shown(host, cls, visible=False)

    # Another kind of failure (an empty folder text) shows the same window;
    # its cross hides it too.
    host.command("folder ")
    host.click("btn_install")
    wait_shown(host, cls)
    one_window(host, cls)
    host.click_dialog(cls, "btn_close")
    wait_shown(host, cls, visible=False)

    def reopen():
        host.click("btn_install")
    alt_f4_hides(host, cls, (100, 15), reopen)
    check(host.state()["controls"]["wizard_setup_tab"]["page"] == 0, "never left the configuration page")


def case_licence(host, artifacts):
    cls = "EULA_TXT"
    host.click("btn_EULA")
    state = wait_shown(host, cls)
    window = state["dialogs"][cls]["window"]
    work = state["workArea"]
    check(not state["controls"]["btn_EULA"]["enabled"], "the link waits for the window's answer")
    check((window["w"], window["h"]) == (770, 555), f"size {window['w']}x{window['h']}")
    check((window["x"], window["y"]) == (work["x"] + (work["w"] - 770) // 2, work["y"] + (work["h"] - 555) // 2),
          f"centred in {work}: {window}")
    check(window["title"] == "eulaTxt", f"title: {window['title']}")
    check(window["exstyle"] & WS_EX_TOPMOST, "topmost")
    check(not window["style"] & WS_THICKFRAME, "no resize border")
    host.screenshot_window(os.path.join(artifacts, "licence.png"), window)

    one_window(host, cls)

    # No drag area: the header does not move it; no resize border either.
    host.screen.drag((window["x"] + 200, window["y"] + 16), (window["x"] + 260, window["y"] + 66))
    host.screen.drag((window["x"] + window["w"] - 1, window["y"] + window["h"] - 1),
                     (window["x"] + window["w"] + 40, window["y"] + window["h"] + 40))
    after = host.dialog(cls)["window"]
    check((after["x"], after["y"], after["w"], after["h"]) == (window["x"], window["y"], 770, 555),
          f"neither moved nor resized: {after}")

    escape_and_enter(host, cls, (200, 16), lambda: host.click("btn_EULA"))

    # The column scrolls with the wheel.
    column = host.dialog(cls)["column"]
    check(column["range"] > 0 and column["scroll"] == 0, f"a long document at its top: {column}")
    host.screen.move(window["x"] + column["x"] + column["w"] // 2, window["y"] + column["y"] + column["h"] // 2)
    for _ in range(3):
        host.screen.xdo("click", "5")
    scrolled = host.wait_state(lambda s: s["dialogs"][cls]["column"]["scroll"] > 0, 15, "scrolled")
    scroll = scrolled["dialogs"][cls]["column"]["scroll"]
    host.screenshot_window(os.path.join(artifacts, "licence-scrolled.png"), window)

    # The 4-pixel strip at its bottom changes its height.
    column = scrolled["dialogs"][cls]["column"]
    strip = (window["x"] + column["x"] + column["w"] // 2, window["y"] + column["y"] + column["h"] - 2)
    host.screen.drag(strip, (strip[0], strip[1] - 40))
    resized = host.dialog(cls)["column"]
    check(resized["h"] < column["h"], f"the drag strip shortened the column: {column['h']} -> {resized['h']}")

    # The cross hides it and answers; reopened, it is scrolled as it was.
    host.click_dialog(cls, "btn_close")
    state = wait_shown(host, cls, visible=False)
    check(state["controls"]["btn_EULA"]["enabled"], "the link is enabled again")
    host.click("btn_EULA")
    state = wait_shown(host, cls)
    check(state["dialogs"][cls]["column"]["scroll"] == scroll, f"still scrolled to {scroll}")
    check(state["dialogs"][cls]["window"]["x"] == window["x"], "in the same place")
    one_window(host, cls)

    alt_f4_hides(host, cls, (200, 16), lambda: host.click("btn_EULA"), "btn_EULA")


def case_privacy_policy(host, artifacts):
    cls = "PRIVACY_POLICY_TXT"
    host.command("privacy")
    state = wait_shown(host, cls)
    window = state["dialogs"][cls]["window"]
    check((window["w"], window["h"]) == (750, 555), f"size {window['w']}x{window['h']}")
    check(window["title"] == "privacypolicyTxt" and window["exstyle"] & WS_EX_TOPMOST, f"window: {window}")
    host.screenshot_window(os.path.join(artifacts, "privacy-policy.png"), window)
    escape_and_enter(host, cls, (200, 16), lambda: host.command("privacy"))
    host.click_dialog(cls, "btn_close")
    wait_shown(host, cls, visible=False)
    host.command("privacy")
    wait_shown(host, cls)
    one_window(host, cls)
    alt_f4_hides(host, cls, (200, 16), lambda: host.command("privacy"))


def arguments(parser):
    parser.add_argument("--host", required=True)


def run(case, args):
    with tempfile.TemporaryDirectory() as workdir:
        with InstallerHost(args.build, args.host, workdir) as host:
            case(host, args.artifacts)


if __name__ == "__main__":
    sys.exit(run_case(globals(), arguments, run))
