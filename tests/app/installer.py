"""The installer's window in the test's own host program
(korvane_installer_host), as the GUI tests drive it: clicks land on controls
found by name, keys go to the focused window, and the state is read from
inside the process."""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdrive import Failure, Program, Screen, bed_environment, check, wait_until, windows_path  # noqa: E402

DIALOG_CLASSES = ("SMART_MESSAGE_BOX", "PATH_MESSAGE_BOX", "EULA_TXT", "PRIVACY_POLICY_TXT")
# What each dialog opens on: its answer that changes nothing.
MAIN_ACTIONS = {"SMART_MESSAGE_BOX": "btn_cancel", "PATH_MESSAGE_BOX": "btn_ok", "EULA_TXT": "btn_close",
                "PRIVACY_POLICY_TXT": "btn_close"}


def dialog_shown(state, class_name):
    """Whether that dialog is on the screen in `state`."""
    window = state["dialogs"][class_name]["window"]
    return window is not None and window["visible"]


class InstallerHost:
    def __init__(self, build, host, workdir, env=None):
        self.env = env or bed_environment(build)
        self.log = os.path.join(workdir, "host.log")
        self.commands = os.path.join(workdir, "host.commands")
        open(self.log, "w").close()
        open(self.commands, "w").close()
        self.sent = 0
        self._offset = 0
        self._lines = []
        self.screen = Screen(self.env)
        self.program = Program(build, [host, windows_path(self.log), windows_path(self.commands)], env=self.env)
        self.wait_for_line(lambda line: line == "ready", 90, "the window")
        self.screen.park()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.program.kill()

    def lines(self):
        """Every line the host wrote so far (read on from where the last
        call stopped: the log grows long)."""
        with open(self.log, "rb") as f:
            f.seek(self._offset)
            data = f.read()
        end = data.rfind(b"\n") + 1
        self._offset += end
        self._lines.extend(data[:end].decode("utf-8", "replace").splitlines())
        return self._lines

    def wait_for_line(self, predicate, timeout, what, since=0):
        def found():
            lines = self.lines()
            for line in lines[since:]:
                if predicate(line):
                    return line
            if not self.program.running():
                raise Failure(f"the host ended ({self.program.process.returncode}) waiting for {what}; "
                              f"last line: {lines[-1][:300] if lines else ''}")
            return None
        return wait_until(found, timeout, what)

    def command(self, text):
        """Runs one command in the window's thread; returns once it has."""
        self.sent += 1
        number = self.sent
        since = len(self.lines())
        with open(self.commands, "a", encoding="utf-8") as f:
            f.write(text + "\n")
        self.wait_for_line(lambda line: line == f"done {number}", 30, f"command {text!r}", since)
        return number, since

    def state(self):
        number, since = self.command("state")
        prefix = f"state {number} "
        line = self.wait_for_line(lambda l: l.startswith(prefix), 5, "the state", since)
        return json.loads(line[len(prefix):])

    def answer(self, command, word):
        """Runs a command that answers with a line "WORD N REST"; returns REST."""
        number, since = self.command(command)
        prefix = f"{word} {number} "
        return self.wait_for_line(lambda l: l.startswith(prefix), 5, command, since)[len(prefix):]

    def accessible(self, class_name):
        """The accessible object of a window's client area, as a screen
        reader reads it (None when the window is not there)."""
        return json.loads(self.answer("accessible " + class_name, "accessible"))

    def events(self):
        """The WinEvents raised since the last call."""
        return json.loads(self.answer("events", "events"))

    def wait_state(self, predicate, timeout, what):
        """The first state for which predicate holds."""
        return wait_until(lambda: (lambda s: s if predicate(s) else None)(self.state()), timeout, what, poll=0.1)

    def wait_state_or_end(self, predicate, timeout, what):
        """The first state for which predicate holds, or None once the host
        has ended (a window that closes on its own may close first)."""
        def probe():
            if not self.program.running():
                return "ended"
            try:
                state = self.state()
            except Failure:
                if not self.program.running():
                    return "ended"
                raise
            return state if predicate(state) else None
        found = wait_until(probe, timeout, what, poll=0.1)
        return None if found == "ended" else found

    # -- the main window ------------------------------------------------------
    def control(self, name, state=None):
        return (state or self.state())["controls"][name]

    def click(self, name):
        """Clicks the middle of a shown control of the main window."""
        state = self.state()
        control = state["controls"][name]
        check(control is not None and control["visible"], f"{name} is shown: {control}")
        origin = state["client"]
        self.screen.click(origin["x"] + control["x"] + control["w"] // 2,
                          origin["y"] + control["y"] + control["h"] // 2)

    def window(self, state=None):
        return (state or self.state())["window"]

    # -- the dialogs ----------------------------------------------------------
    def dialog(self, class_name, state=None):
        return (state or self.state())["dialogs"][class_name]

    def wait_dialog(self, class_name, visible=True, what=None):
        """The first state in which that dialog is shown (or hidden)."""
        return self.wait_state(lambda s: dialog_shown(s, class_name) == visible, 15,
                               what or f"{class_name} {'shown' if visible else 'hidden'}")

    def click_dialog(self, class_name, control_name):
        dialog = self.dialog(class_name)
        window = dialog["window"]
        control = dialog["controls"][control_name]
        check(window is not None and window["visible"] and control is not None,
              f"{control_name} of a shown {class_name}: {dialog}")
        # The dialogs are frameless: the window is the client area.
        self.screen.click(window["x"] + control["x"] + control["w"] // 2,
                          window["y"] + control["y"] + control["h"] // 2)

    def screenshot_window(self, path, window):
        self.screen.screenshot(path, window["x"], window["y"], window["w"], window["h"])

    def wait_exit(self, timeout):
        code = self.program.wait(timeout)
        check("exit" in self.lines(), f"the message loop returned: {self.lines()[-3:]}")
        return code


def replace_product(folder, child):
    """The Korvane.exe installed into `folder` replaced by `child`, a stand-in
    that writes how it was started (its command line, then its working
    folder) into Korvane.log beside it: that file's path."""
    program = os.path.join(folder, "Korvane", "Korvane.exe")
    check(os.path.exists(program), "the product is installed")
    shutil.copy(child, program)
    return os.path.join(folder, "Korvane", "Korvane.log")


def scratch(prefix):
    return tempfile.mkdtemp(prefix=prefix)
