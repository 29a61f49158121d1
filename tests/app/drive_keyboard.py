#!/usr/bin/env python3
"""The wizard and its dialogs without a mouse, and as a screen reader reads
them: real key presses (xdotool) on the test bed's display, the accessible
objects read inside the host program through AccessibleObjectFromWindow
(Wine serves MSAA only within a process), and the WinEvents an
out-of-context hook in it hears.

    drive_keyboard.py CASE --build BUILD_DIR --host INSTALLER_HOST.exe
                      --child CHILD.exe --artifacts DIR
"""
import contextlib
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive_installer import Bed  # noqa: E402
from installer import MAIN_ACTIONS, InstallerHost, replace_product  # noqa: E402
from standin import Standin  # noqa: E402
from xdrive import Failure, check, run_case, wait_until  # noqa: E402

MAIN = "KorvaneInstallGui"
QUIT, PATH, LICENCE, PRIVACY = "SMART_MESSAGE_BOX", "PATH_MESSAGE_BOX", "EULA_TXT", "PRIVACY_POLICY_TXT"

# oleacc.h and winuser.h
ROLE = {"client": 10, "dialog": 18, "graphic": 40, "static text": 41, "text": 42, "push button": 43,
        "check box": 44, "progress bar": 48, "link": 30}
UNAVAILABLE, FOCUSED, CHECKED, READONLY = 0x1, 0x4, 0x10, 0x40
INVISIBLE, OFFSCREEN, FOCUSABLE, LINKED = 0x8000, 0x10000, 0x100000, 0x400000
DIALOGSTART, DIALOGEND = 0x10, 0x11
REORDER, FOCUS, STATECHANGE, NAMECHANGE, VALUECHANGE = 0x8004, 0x8005, 0x800A, 0x800C, 0x800E
OBJID_WINDOW, OBJID_CLIENT = 0, -4
TAKES_KEYS = ("push button", "link", "check box", "text")

FOCUS_CUE = (0x33, 0x33, 0x33)  # the skin's focuscolor

TAB_ORDERS = {
    "configuration": ["btn_min", "btn_close", "btn_install", "btn_EULA", "btn_show_more"],
    "panel": ["btn_min", "btn_close", "btn_install", "btn_EULA", "btn_hide_more", "edit_dir", "btn_select_dir"],
    "installing": ["btn_hide"],
    "finish": ["btn_min", "btn_close", "btn_exec"],
    QUIT: ["btn_close", "btn_ok", "btn_cancel"],
    PATH: ["btn_close", "btn_ok"],
    LICENCE: ["btn_close"],
}


class Keyboard:
    """A user's keys, and where the window puts the focus."""

    def __init__(self, host):
        self.host = host

    def focus(self, window=MAIN):
        state = self.host.state()
        where = state["focus"] if window == MAIN else state["dialogs"][window]["focus"]
        return where["control"]

    def press(self, *keys):
        for key in keys:
            self.host.screen.key(key)

    def wait_focus(self, name, window=MAIN, what=None):
        def there(state):
            where = state["focus"] if window == MAIN else state["dialogs"][window]["focus"]
            return where["control"] == name and where["window"]
        return self.host.wait_state(there, 15, what or f"the focus on {name} of {window}")

    def open_dialog(self, key, cls, title):
        """`key` on the focused control opens dialog `cls` (window title
        `title`), which comes up with the keyboard on its main action; Tab
        goes round it and back."""
        self.press(key)
        self.host.wait_dialog(cls, what=f"{cls} by {key}")
        action = MAIN_ACTIONS[cls]
        self.wait_focus(action, cls, f"{cls} opens on {action}")
        self.host.screen.wait_focus(f"^{title}$")
        self.tab_order(cls, TAB_ORDERS[cls], action)

    def tab_order(self, window, order, start):
        """From `start`, Tab round the window and back with Shift+Tab; every
        key waits for the focus to arrive."""
        at = order.index(start)
        forwards = order[at + 1:] + order[:at + 1]
        for name in forwards:
            self.press("Tab")
            self.wait_focus(name, window, f"Tab to {name} of {window} (order {order})")
        for name in list(reversed(order[:at])) + list(reversed(order[at:])):
            self.press("shift+Tab")
            self.wait_focus(name, window, f"Shift+Tab to {name} of {window} (order {order})")


def window_has_keyboard(host, title="KorvaneSetup"):
    """The window has the X server's input focus: keys go to it. A newly
    shown window gets it without a click; the bed has no window manager to
    give it otherwise."""
    host.screen.wait_focus(f"^{title}$")
    host.wait_state(lambda s: s["window"]["foreground"], 15, "the window in the foreground")


@contextlib.contextmanager
def wizard(args, bed, workdir):
    """The wizard as a user's keys find it: the window has the keyboard,
    which is on Install."""
    with InstallerHost(args.build, args.host, workdir, env=bed.env) as host:
        keys = Keyboard(host)
        window_has_keyboard(host)
        keys.wait_focus("btn_install", what="the window opens on Install")
        yield host, keys


def pixel(host, x, y):
    data = host.screen.pixels(x, y, 1, 1)
    return tuple(data[:3])


def cue_around(host, state, name, window=None):
    """Whether the cue's band shows above the middle of control `name`: 2
    pixels above its top edge at 96 DPI (the band is 1 to 3 out)."""
    control = state["controls"][name] if window is None else state["dialogs"][window]["controls"][name]
    origin = state["client"] if window is None else state["dialogs"][window]["window"]
    return pixel(host, origin["x"] + control["x"] + control["w"] // 2, origin["y"] + control["y"] - 2) == FOCUS_CUE


def shoot(host, path, cls=None):
    """A screenshot of the wizard (or dialog `cls`) once it has settled: what
    the last key or click changed is painted by then."""
    def area():
        window = host.window() if cls is None else host.dialog(cls)["window"]
        return tuple(window[k] for k in ("x", "y", "w", "h"))
    host.screen.settled_screenshot(path, area)


# -- the tree a screen reader reads -----------------------------------------

def check_tree(host, cls, rows, focused, what, controls=None, origin=None):
    """The accessible object of window `cls` against `rows`: (name, role,
    value or None, control name whose rectangle is its location or None,
    extra states). The children are told in that order, navigation walks
    them so, the hit test at each one's middle finds it (unless scrolled off
    screen), and the focus is on `focused` (a row's name, or None)."""
    tree = host.accessible(cls)
    check(tree is not None and "error" not in tree, f"{what}: an accessible object: {tree}")
    children = tree["children"]
    got = [(c["name"], c["role"]) for c in children]
    want = [(name, ROLE[role]) for name, role, *_ in rows]
    check(got == want, f"{what}: children\n  {got}\nnot\n  {want}")
    check(tree["count"] == len(rows), f"{what}: count {tree['count']}")
    check(tree["navigation"] == list(range(1, len(rows) + 1)), f"{what}: navigation {tree['navigation']}")
    check(tree["self"]["role"] == ROLE["dialog"], f"{what}: the window is a dialog: {tree['self']}")
    for child, (name, role, value, control, extra) in zip(children, rows):
        if value is not None:
            check(child["value"] == value, f"{what}: {name!r} value {child['value']!r}, not {value!r}")
        state = child["state"]
        focusable = role in TAKES_KEYS and not extra & UNAVAILABLE
        check(bool(state & FOCUSABLE) == focusable, f"{what}: {name!r} focusable {state:#x}")
        check(bool(state & FOCUSED) == (name == focused), f"{what}: {name!r} focused {state:#x}")
        check(state & extra == extra, f"{what}: {name!r} state {state:#x} lacks {extra:#x}")
        check(bool(child["action"]) == (focusable and role != "text"), f"{what}: {name!r} action {child['action']}")
        if control is not None:
            rect = controls[control]
            want_at = {"x": origin["x"] + rect["x"], "y": origin["y"] + rect["y"], "w": rect["w"], "h": rect["h"]}
            check(child["location"] == want_at, f"{what}: {name!r} at {child['location']}, not {want_at}")
        if not state & OFFSCREEN:
            check(child["hit"] == child["id"], f"{what}: the hit test at {name!r}'s middle found {child['hit']}")
    # None: the window has not the keyboard (accFocus answers nothing).
    want_focus = None if focused is None else next((i + 1 for i, row in enumerate(rows) if row[0] == focused), -1)
    check(tree["focus"] == want_focus, f"{what}: accFocus {tree['focus']}, not {want_focus}")
    return tree


def check_main_tree(host, rows, focused, what):
    state = host.state()
    return check_tree(host, MAIN, rows, focused, what, state["controls"], state["client"])


def check_dialog_tree(host, cls, rows, focused, what):
    state = host.state()
    dialog = state["dialogs"][cls]
    return check_tree(host, cls, rows, focused, what, dialog["controls"], dialog["window"])


CONFIGURATION_ROWS = [
    ("Minimise", "push button", None, "btn_min", 0),
    ("Close", "push button", None, "btn_close", 0),
    ("INSTALL", "push button", None, "btn_install", 0),
    ("By clicking 'Install', You agree to the ", "static text", None, None, READONLY),
    ("License Agreement", "link", None, "btn_EULA", LINKED),
    ("Customize Installation", "check box", None, "btn_show_more", 0),
]


def panel_rows(folder):
    return CONFIGURATION_ROWS[:5] + [
        ("Customize Installation", "check box", None, "btn_hide_more", CHECKED),
        ("Installation Path\uff1a", "static text", None, None, READONLY),
        ("Installation Path\uff1a", "text", folder, "edit_dir", 0),
        ("Browse\u2026", "push button", None, "btn_select_dir", 0),
    ]


def box_rows(message, answers):
    return [("Close", "push button", None, "btn_close", 0), ("Warning", "graphic", None, None, READONLY),
            (message, "static text", None, None, READONLY)] + answers


# -- cases --------------------------------------------------------------------

def case_tab_order(args, bed, standin, workdir):
    """Tab and Shift+Tab through every page and dialog, with real keys; the
    focus cue in a screenshot once the keyboard was used, none after a
    mouse click."""
    with wizard(args, bed, workdir) as (host, keys):
        state = host.state()
        check(state["focus"]["cue"] is None, f"no cue before a key: {state['focus']}")
        shoot(host, os.path.join(args.artifacts, "no-cue-at-start.png"))
        check(not cue_around(host, state, "btn_EULA"), "no band above the link yet")
        keys.tab_order(MAIN, TAB_ORDERS["configuration"], "btn_install")

        # The cue, drawn round the link once the keyboard is in use.
        keys.press("Tab")
        state = keys.wait_focus("btn_EULA")
        check(state["focus"]["cue"] == "btn_EULA", f"the cue on the link: {state['focus']}")
        shoot(host, os.path.join(args.artifacts, "cue-licence-link.png"))
        check(cue_around(host, state, "btn_EULA"), "the cue's band above the link")

        # The panel's switch with Space; the shown one keeps the focus.
        keys.press("Tab", "space")
        state = host.wait_state(lambda s: s["window"]["h"] == 475, 15, "the panel by Space")
        keys.wait_focus("btn_hide_more", what="the switch keeps the focus")
        keys.tab_order(MAIN, TAB_ORDERS["panel"], "btn_hide_more")
        shoot(host, os.path.join(args.artifacts, "cue-panel-switch.png"))
        # A mouse click: the focus moves to what was clicked, with no cue.
        host.click("btn_hide_more")
        state = host.wait_state(lambda s: s["window"]["h"] == 415, 15, "the panel hidden by a click")
        state = keys.wait_focus("btn_show_more")
        check(state["focus"]["cue"] is None, f"no cue after a click: {state['focus']}")
        shoot(host, os.path.join(args.artifacts, "no-cue-after-click.png"))
        check(not cue_around(host, state, "btn_show_more"), "no band after a click")

        # Each dialog, opened from the keyboard where it can be.
        keys.press("shift+Tab")  # btn_EULA
        keys.wait_focus("btn_EULA")
        keys.open_dialog("Return", LICENCE, "eulaTxt")
        keys.press("space")
        state = host.wait_dialog(LICENCE, False, "the licence closed by Space")
        keys.wait_focus("btn_EULA", what="back on the link")
        check(state["controls"]["btn_EULA"]["enabled"], "the link enabled again")

        keys.press("shift+Tab", "shift+Tab")
        keys.wait_focus("btn_close")
        keys.open_dialog("Return", QUIT, "SmartMessageBox")
        shoot(host, os.path.join(args.artifacts, "cue-quit-cancel.png"), QUIT)
        check(cue_around(host, host.state(), "btn_cancel", QUIT), "the cue round cancel")
        keys.press("Return")
        state = host.wait_dialog(QUIT, False, "cancel by Enter")
        check(state["window"]["visible"] and state["controls"]["btn_close"]["enabled"], "still installing-ready")

        host.command("folder Q:\\Nowhere")
        keys.wait_focus("btn_close")
        keys.press("Tab")
        keys.wait_focus("btn_install")
        keys.open_dialog("Return", PATH, "PathMessageBox")
        keys.press("space")
        state = host.wait_dialog(PATH, False, "ok by Space")
        check(state["controls"]["wizard_setup_tab"]["page"] == 0, "still on the configuration page")
        host.command("close")
        check(host.wait_exit(30) == 0, "closed with 0")


def case_keyboard_only(args, bed, standin, workdir):
    """A whole installation with the keyboard alone: the licence read and
    closed, the panel opened, the folder typed, Install by Enter, the
    installing and finish pages' orders, Start Now by Space."""
    folder, folder_win = bed.folder("Korvane Keyboard Only")
    standin.scenario("package=slow&piece=262144&delay_ms=50")
    with wizard(args, bed, workdir) as (host, keys):

        # The licence: Enter on the link, the text scrolled with the keys.
        keys.press("Tab")
        keys.wait_focus("btn_EULA")
        keys.press("Return")
        host.wait_dialog(LICENCE, what="the licence")
        host.screen.wait_focus("^eulaTxt$")
        keys.wait_focus("btn_close", LICENCE)
        keys.press("Down", "Down", "Next")
        state = host.wait_state(lambda s: s["dialogs"][LICENCE]["column"]["scroll"] > 32, 15, "scrolled by keys")
        check(state["dialogs"][LICENCE]["column"]["scroll"] < state["dialogs"][LICENCE]["column"]["range"],
              "not at the end yet")
        keys.press("End")
        host.wait_state(lambda s: s["dialogs"][LICENCE]["column"]["scroll"] ==
                        s["dialogs"][LICENCE]["column"]["range"], 15, "at the end by End")
        keys.press("Return")
        host.wait_dialog(LICENCE, False, "the licence closed")
        window_has_keyboard(host)
        keys.wait_focus("btn_EULA", what="the focus back on the link")

        # The panel, the folder.
        keys.press("Tab", "space")
        host.wait_state(lambda s: s["window"]["h"] == 475, 15, "the panel")
        keys.wait_focus("btn_hide_more")
        keys.press("Tab")
        state = keys.wait_focus("edit_dir")
        # Tabbed into, the field's text is selected: typing replaces it.
        host.screen.type(folder_win)
        host.wait_state(lambda s: s["controls"]["edit_dir"]["text"] == folder_win, 15, "the typed folder")

        # Enter in the field: Install, the window's default button.
        keys.press("Return")
        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 1, 15, "installing")
        check(state["window"]["h"] == 415, "the panel went with the start")
        keys.wait_focus("btn_hide", what="the installing page's button")
        keys.tab_order(MAIN, TAB_ORDERS["installing"], "btn_hide")
        host.screenshot_window(os.path.join(args.artifacts, "installing.png"), state["window"])

        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 2, 120, "the finish")
        keys.wait_focus("btn_exec", what="the finish page opens on Start Now")
        window_has_keyboard(host)
        keys.tab_order(MAIN, TAB_ORDERS["finish"], "btn_exec")
        shoot(host, os.path.join(args.artifacts, "finish-start-now.png"))
        check(cue_around(host, host.state(), "btn_exec"), "the cue round Start Now")

        started = replace_product(folder, args.child)
        keys.press("space")
        check(host.wait_exit(60) == 0, "Start Now by Space ends the installer with 0")
    report = standin.end_report()
    check(report is not None and report["error"] == "success", f"the end report: {report}")
    wait_until(lambda: os.path.exists(started), 30, "the product's start")


def case_accessible_tree(args, bed, standin, workdir):
    """What a screen reader reads of every page and dialog: names, roles,
    states, values, locations, the hit test, navigation and the focus; the
    default action of Install starts the installation."""
    folder, folder_win = bed.folder("Korvane Accessible")
    standin.scenario("package=slow&piece=131072&delay_ms=100")
    with wizard(args, bed, workdir) as (host, keys):
        tree = check_main_tree(host, CONFIGURATION_ROWS, "INSTALL", "configuration page")
        check(tree["self"]["name"] == "Korvane Setup", f"the window's name: {tree['self']}")
        window = host.window()
        check(tree["self"]["location"]["w"] == window["w"] and tree["self"]["location"]["h"] == window["h"],
              f"the client area: {tree['self']['location']}")

        host.click("btn_show_more")
        host.wait_state(lambda s: s["window"]["h"] == 475, 15, "the panel")
        host.command("folder " + folder_win)
        check_main_tree(host, panel_rows(folder_win), "Customize Installation", "the panel shown")

        # The dialogs, each on its main action; the link and the close
        # button they came from unavailable meanwhile.
        host.click("btn_close")
        host.wait_dialog(QUIT, what="the question")
        keys.wait_focus("btn_cancel", QUIT)
        tree = check_dialog_tree(host, QUIT, box_rows("Do you want to exit setup now? ", [
            ("yes", "push button", None, "btn_ok", 0), ("cancel", "push button", None, "btn_cancel", 0)]),
            "cancel", "the quit question")
        check(tree["self"]["name"] == "Exit Setup", f"its name: {tree['self']}")
        rows = panel_rows(folder_win)
        rows[1] = ("Close", "push button", None, "btn_close", UNAVAILABLE)
        check_main_tree(host, rows, None, "the wizard while the question is open")
        host.click_dialog(QUIT, "btn_cancel")
        host.wait_dialog(QUIT, False, "the question answered")

        host.command("folder Q:\\Nowhere")
        host.click("btn_install")
        host.wait_dialog(PATH, what="the folder message")
        keys.wait_focus("btn_ok", PATH)
        tree = check_dialog_tree(host, PATH, box_rows(
            "The path you selected does not have permission to install the program. "
            "Please select the installation path again. ", [("ok", "push button", None, "btn_ok", 0)]),
            "ok", "the folder message")
        check(tree["self"]["name"] == "Installation Path", f"its name: {tree['self']}")
        host.click_dialog(PATH, "btn_ok")
        host.wait_dialog(PATH, False, "the message answered")

        for opener, cls, title in (("btn_EULA", LICENCE, "License Agreement"), (None, PRIVACY, "Privacy Policy")):
            if opener:
                host.click(opener)
            else:
                host.command("privacy")
            host.wait_dialog(cls, what=cls)
            keys.wait_focus("btn_close", cls)
            tree = host.accessible(cls)
            check(tree["self"]["name"] == title, f"{cls}: {tree['self']}")
            lines = tree["children"]
            check([(c["name"], c["role"]) for c in lines[:2]] == [(title, ROLE["static text"]),
                                                                  ("Close", ROLE["push button"])],
                  f"{cls}: the header {lines[:2]}")
            text = [c for c in lines[2:]]
            check(len(text) > 20 and all(c["role"] == ROLE["static text"] for c in text), f"{cls}: the lines")
            check(not text[0]["state"] & OFFSCREEN and text[-1]["state"] & OFFSCREEN,
                  f"{cls}: the lines below the view are off screen: {text[0]['state']:#x} {text[-1]['state']:#x}")
            check(tree["focus"] == 2, f"{cls}: the focus on its close button: {tree['focus']}")
            host.click_dialog(cls, "btn_close")
            host.wait_dialog(cls, False, f"{cls} closed")
        with open(os.path.join(args.artifacts, "licence-lines.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(c["name"] or "" for c in host.accessible(LICENCE)["children"]))

        # Install's default action, as a screen reader does it.
        host.command("folder " + folder_win)
        install = next(c["id"] for c in host.accessible(MAIN)["children"] if c["name"] == "INSTALL")
        check(host.answer(f"action {MAIN} {install}", "action") == "0", "accDoDefaultAction answers S_OK")
        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 1, 15, "installing")
        check(state["frame"]["workerRunning"], "the installation started")
        state = host.wait_state(lambda s: 5 < s["controls"]["slr_progress"]["value"] < 85, 60, "the download")
        tree = host.accessible(MAIN)
        title, line, bar, tip, hide = tree["children"]
        # The banner's words, whichever of the two shows.
        check((title["name"], line["name"]) in (
            ("Welcome to Korvane", "A clean, fast desktop experience, set up for you in moments."),
            ("Private by design", "No ads, no profiles: your files stay on your computer.")) and
              title["role"] == line["role"] == ROLE["static text"], f"the banner: {title} {line}")
        check((bar["name"], bar["role"]) == ("Installation progress", ROLE["progress bar"]), f"the bar: {bar}")
        check(bar["value"].endswith("%") and 5 <= int(bar["value"][:-1]) < 85, f"its value: {bar['value']}")
        check(tip["role"] == ROLE["static text"] and tip["name"].endswith("%"), f"the text: {tip}")
        check((hide["name"], hide["role"]) == ("HIDE", ROLE["push button"]) and hide["state"] & FOCUSED,
              f"HIDE, focused: {hide}")
        # A child that is no more: refused, not a crash.
        check(host.answer(f"action {MAIN} 9", "action") != "0", "a default action of no child fails")

        state = host.wait_state(lambda s: s["controls"]["wizard_setup_tab"]["page"] == 2, 120, "the finish")
        check_main_tree(host, [("Minimise", "push button", None, "btn_min", 0),
                               ("Close", "push button", None, "btn_close", 0),
                               ("Installation complete", "static text", None, None, READONLY),
                               ("Start Now", "push button", None, "btn_exec", 0)], "Start Now", "the finish page")
        host.command("close")
        check(host.wait_exit(60) == 0, "closed with 0")


def case_accessible_tree_in_german(args, bed, standin, workdir):
    """A screen reader on a German Windows hears the wizard, its boxes and
    the default actions in German."""
    bed = bed.speaking("de_DE.UTF-8")
    with wizard(args, bed, workdir) as (host, keys):
        tree = host.accessible(MAIN)
        check(tree["self"]["name"] == "Korvane-Setup", f"the window's name: {tree['self']}")
        told = [(c["name"], c["action"]) for c in tree["children"]]
        check(told == [("Minimieren", "Drücken"), ("Schließen", "Drücken"), ("INSTALLIEREN", "Drücken"),
                       ("Mit »Installieren« akzeptieren Sie ", None), ("den Lizenzvertrag", "Springen"),
                       ("Installation anpassen", "Aktivieren")], f"the configuration page: {told}")
        host.click("btn_close")
        host.wait_dialog(QUIT, what="the question")
        keys.wait_focus("btn_cancel", QUIT)
        tree = host.accessible(QUIT)
        check(tree["self"]["name"] == "Setup beenden", f"the question's name: {tree['self']}")
        told = [c["name"] for c in tree["children"]]
        check(told == ["Schließen", "Warnung", "Möchten Sie das Setup jetzt beenden? ", "ja", "nein"],
              f"the question: {told}")
        host.click_dialog(QUIT, "btn_cancel")
        host.wait_dialog(QUIT, False, "the question answered")
        host.click("btn_EULA")
        host.wait_dialog(LICENCE, what="the licence")
        tree = host.accessible(LICENCE)
        # No German licence: the English one, in a window named in German.
        check(tree["self"]["name"] == "Lizenzvertrag", f"the licence's name: {tree['self']}")
        check(tree["children"][0]["name"] == "License Agreement", f"its title: {tree['children'][0]}")
        host.command("close")


def case_accessible_events(args, bed, standin, workdir):
    """The WinEvents a screen reader hears, and what it then reads: the focus
    moving, a state change, a dialog coming and going, the page change, the
    progress and its text."""
    folder, folder_win = bed.folder("Korvane Events")
    standin.scenario("package=slow&piece=131072&delay_ms=100")
    with wizard(args, bed, workdir) as (host, keys):
        log = []

        def mark():
            """Everything heard so far; what the next action raises comes after."""
            log.extend(host.events())
            return len(log)

        def heard(predicate, since, what, timeout=15):
            deadline = time.monotonic() + timeout
            while True:
                # What an earlier wait took in counts too.
                seen = next((e for e in log[since:] if predicate(e)), None)
                if seen is not None:
                    return seen
                if time.monotonic() > deadline:
                    raise Failure(f"never heard {what}; heard {log[since:][-12:]}")
                # A host that stops answering fails here, and says so.
                log.extend(host.events())
                time.sleep(0.1)

        def client(event, cls=MAIN, **fields):
            return lambda e: (e["event"] == event and e["class"] == cls and e["object"] == OBJID_CLIENT and
                              all(e.get(k) == v for k, v in fields.items()))

        since = mark()
        keys.press("Tab")
        heard(client(FOCUS, name="License Agreement"), since, "the focus on the link")
        since = mark()
        keys.press("shift+Tab", "shift+Tab")
        heard(client(FOCUS, name="Close"), since, "the focus on Close")

        since = mark()
        keys.press("Return")
        heard(lambda e: e["event"] == DIALOGSTART and e["class"] == QUIT and e["object"] == OBJID_WINDOW, since,
              "the question's dialog start")
        heard(client(STATECHANGE, name="Close"), since, "Close made unavailable")
        heard(client(FOCUS, QUIT, name="cancel"), since, "the focus on cancel")
        since = mark()
        keys.press("Return")
        heard(lambda e: e["event"] == DIALOGEND and e["class"] == QUIT, since, "the question's end")
        heard(client(FOCUS, name="Close"), since, "the focus back on Close")

        since = mark()
        host.click("btn_show_more")
        heard(client(REORDER, child=0), since, "the panel's controls")
        since = mark()
        host.command("folder " + folder_win)
        heard(client(VALUECHANGE, value=folder_win), since, "the field's new text")
        since = mark()
        host.click("btn_install")
        heard(client(REORDER, child=0), since, "the installing page")
        heard(client(FOCUS, name="HIDE"), since, "the focus on HIDE")
        heard(client(VALUECHANGE, name="Installation progress"), since, "the bar moving", timeout=60)
        event = heard(client(NAMECHANGE), since, "the progress text")
        check(event["name"].endswith("%") or event["name"].startswith("Start initial download"),
              f"the text: {event}")
        heard(client(FOCUS, name="Start Now"), since, "the finish page's Start Now", timeout=120)
        host.command("close")
        check(host.wait_exit(60) == 0, "closed with 0")


def arguments(parser):
    parser.add_argument("--host", required=True)
    parser.add_argument("--child", required=True)
    parser.add_argument("--standin-port", type=int, required=True)


def run(case, args):
    standin = Standin(args.standin_port)
    standin.reset()
    bed = Bed(args)
    # Every case starts from a machine without the product's key: the
    # folder the window proposes comes from it.
    bed.set_product_key({})
    try:
        with tempfile.TemporaryDirectory() as workdir:
            case(args, bed, standin, workdir)
    finally:
        standin.reset()


if __name__ == "__main__":
    sys.exit(run_case(globals(), arguments, run))
