#!/usr/bin/env python3
"""Korvane itself (product/) as the real installer puts it on the test bed
from the stand-in, updates it, and as its own uninstaller removes it. Watched
from outside: the files, the registry values, the links, Korvane's log and
windows, the stand-in's record, and screenshots of what was shown.

    drive_product.py CASE --build BUILD_DIR --program KorvaneSetup.exe
        --setup KorvaneSetup.exe --package A.zip --version A
        --package-b B.zip --version-b B --standin-port PORT --https-port PORT
        --artifacts DIR
"""
import datetime
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from setup_window import (FINISH, START_NOW, Setup, forget_installed_product, fresh_folder, registry,  # noqa: E402
                          start_installation)
from standin import Standin  # noqa: E402
from xdrive import Failure, Program, Screen, bed_environment, check, run_case, user_language, wait_until  # noqa: E402

PRODUCT_KEY = "HKLM\\Software\\Korvane"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane"
LINKS = ("users/Public/Desktop/Korvane.lnk", "ProgramData/Microsoft/Windows/Start Menu/Korvane.lnk")
UNINSTALL_TITLE = "^Korvane Uninstall$"
# Wine's message boxes on the bed: 52-pixel buttons, 18 apart, centred, their
# middles 27 pixels above the window's bottom edge. From the bottom centre:
YES = (-37, -27)
NO = (37, -27)
OK = (0, -27)
# What a user keeps or adds in the product folder.
USER_FILES = ("set.ini", "notes.txt", "data/mine.txt", "plugins/extra.dll")


class Bed:
    """The test prefix as the tests see it: drive C, the registry, Windows
    programs run to their end, Korvane's log and windows."""

    def __init__(self, args):
        self.args = args
        self.env = bed_environment(args.build)
        self.screen = Screen(self.env)
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        user = os.path.join("users", pwd.getpwuid(os.getuid()).pw_name)
        self.temp = os.path.join(user, "Temp")
        self.log_folder = os.path.join(user, "AppData", "Local", "Korvane")
        # The installer's and the uninstaller's own folder: their logs, the
        # kept uninstaller and its copies.
        self.data_folder = os.path.join("ProgramData", "Korvane")
        self.kept_uninstaller = os.path.join(self.data_folder, "Uninstall", "unins000.exe")

    def run(self, *words, timeout=120):
        return subprocess.run([os.path.join(self.args.build, "wine-run"), *words], env=self.env,
                              capture_output=True, text=True, timeout=timeout)

    def key_exists(self, key):
        return self.run("reg", "query", key, "/reg:32").returncode == 0

    def install(self, folder_win):
        """A silent installation (KorvaneSetup /S), from whatever the stand-in
        announces."""
        job = self.run(self.args.setup, "/S", "/D=" + folder_win, timeout=300)
        check(job.returncode == 0, f"the installation into {folder_win}: exit code {job.returncode}")

    def starts(self):
        """Korvane's starts as its log has them: one {field: value} each."""
        try:
            with open(os.path.join(self.drive_c, self.log_folder, "korvane.log"), encoding="latin-1") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [dict(field.split("=", 1) for field in line.split("\t")) for line in lines if line]

    def next_start(self, known):
        starts = wait_until(lambda: self.starts()[known:], 30, "Korvane's start in its log")
        check(len(starts) == 1, f"one start of Korvane: {starts}")
        return starts[0]

    def korvane_window(self, version, program=None):
        """Korvane's window; when `program` (the Korvane started) ends before
        it shows, the wait ends at once saying how."""
        def shown():
            if program is not None and not program.running():
                raise Failure(f"Korvane {version} ended before its window showed: "
                              f"exit code {program.process.returncode}")
            return self.screen.windows_named(f"^Korvane {re.escape(version)}$")
        return wait_until(shown, 60, f"Korvane {version}'s window")[0]

    def shot(self, window, path):
        def area():
            g = self.screen.geometry(window)
            return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) if g else None
        self.screen.settled_screenshot(path, area)

    def click_from_bottom_centre(self, window, offset):
        g = self.screen.geometry(window)
        self.screen.click(g["X"] + g["WIDTH"] // 2 + offset[0], g["Y"] + g["HEIGHT"] + offset[1])

    def end_korvane(self):
        self.run("taskkill", "/f", "/im", "Korvane.exe")

    def uninstaller_copies(self):
        """The copies of the uninstaller, each in a folder of its own below
        the uninstaller's folder (an emptied one is left for the next run)."""
        folder = os.path.join(self.drive_c, self.data_folder, "Uninstall")
        if not os.path.isdir(folder):
            return []
        return [os.path.join(name, f) for name in os.listdir(folder)
                if os.path.isdir(os.path.join(folder, name)) for f in os.listdir(os.path.join(folder, name))]

    def snapshot(self, top="", leave_out=()):
        """{path below drive C: (size, mtime)} of every file and {path: None}
        of every folder below `top` (a folder's own times only follow what is
        in it, which the paths show), without the paths in `leave_out` and
        what is below them."""
        root = os.path.join(self.drive_c, top)
        skipped = {os.path.normcase(os.path.join(self.drive_c, p)) for p in leave_out}
        found = {}
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = [s for s in subfolders
                             if os.path.normcase(os.path.join(folder, s)) not in skipped]
            for name in subfolders:
                found[os.path.relpath(os.path.join(folder, name), self.drive_c)] = None
            for name in files:
                path = os.path.join(folder, name)
                if os.path.normcase(path) in skipped:
                    continue
                status = os.lstat(path)
                found[os.path.relpath(path, self.drive_c)] = (status.st_size, status.st_mtime_ns)
        return found


def differences(before, after):
    changed = sorted(p for p in before.keys() & after.keys() if before[p] != after[p])
    return {"gone": sorted(before.keys() - after.keys()), "new": sorted(after.keys() - before.keys()),
            "changed": changed}


def package_entries(package):
    """The package's entries: {path below the product folder: bytes or None
    for a folder}."""
    with zipfile.ZipFile(package) as z:
        return {info.filename.rstrip("/"): None if info.is_dir() else z.read(info) for info in z.infolist()}


def check_package_installed(product, package):
    for name, data in package_entries(package).items():
        path = os.path.join(product, name)
        if data is None:
            check(os.path.isdir(path), f"{name} installed")
        else:
            with open(path, "rb") as f:
                check(f.read() == data, f"{name} installed as the package has it")


def check_windows_path(found, expected, what):
    check(found.rstrip("\\").lower() == expected.lower(), f"{what}: {found}, not {expected}")


def case_complete_installation(args, bed, standin):
    """Installed by the wizard; Start Now starts Korvane, which says the
    version that was announced."""
    folder, folder_win = fresh_folder(bed.env, "Korvane Product Test")
    product_win = folder_win + "\\Korvane"
    standin.scenario(f"getversion=accepted&version={args.version}")
    known = len(bed.starts())
    setup = Setup(args, bed.env)
    try:
        start_installation(setup, folder_win, args.artifacts)
        setup.wait_height(FINISH, 180)
        setup.settled_shot(os.path.join(args.artifacts, "3-finish.png"))
        check_package_installed(os.path.join(folder, "Korvane"), args.package)
        check(registry(args, bed.env, PRODUCT_KEY).get("Version") == args.version, "the version registered")

        setup.click(START_NOW)
        check(setup.program.wait(60) == 0, "the installer ended with 0")
        window = bed.korvane_window(args.version)
        bed.shot(window, os.path.join(args.artifacts, "4-korvane.png"))
        start = bed.next_start(known)
        check(start["version"] == args.version, f"Korvane's log: {start}")
        check_windows_path(start["folder"], product_win, "Korvane's folder")
        check_windows_path(start["working folder"], product_win, "Korvane's working folder")
    finally:
        setup.program.kill()
        bed.end_korvane()


def case_upgrade(args, bed, standin):
    """Version A installed and running, with the user's settings; the wizard
    installs the announced version B over it."""
    folder, folder_win = fresh_folder(bed.env, "Korvane Upgrade Test")
    product = os.path.join(folder, "Korvane")
    standin.scenario(f"getversion=accepted&version={args.version}")
    bed.install(folder_win)
    settings = os.path.join(product, "set.ini")
    with open(settings, "w", newline="") as f:
        f.write("[view]\r\nzoom=125\r\n")
    running = Program(args.build, [folder_win + "\\Korvane\\Korvane.exe"], env=bed.env)
    setup = None
    try:
        bed.korvane_window(args.version, running)
        known = len(bed.starts())
        package_b = os.path.basename(args.package_b)
        answer = json.dumps({"code": 0, "durl": f"https://localhost:{args.https_port}/products/{package_b}",
                             "newver": args.version_b}, separators=(",", ":"))
        standin.reset()
        standin.scenario("getversion=custom&body=" + urllib.parse.quote(answer))

        setup = Setup(args, bed.env)
        start_installation(setup, folder_win, args.artifacts)
        setup.wait_height(FINISH, 180)
        setup.settled_shot(os.path.join(args.artifacts, "3-finish.png"))
        running.wait(30)  # ended by the installer
        check("/products/" + package_b in standin.paths(), f"package B downloaded: {standin.paths()}")
        check_package_installed(product, args.package_b)
        with open(settings, newline="") as f:
            check(f.read() == "[view]\r\nzoom=125\r\n", "the user's set.ini kept")
        check(registry(args, bed.env, PRODUCT_KEY).get("Version") == args.version_b, "version B registered")
        check(registry(args, bed.env, UNINSTALL_KEY).get("DisplayVersion") == args.version_b,
              "version B in the uninstall entry")

        setup.click(START_NOW)
        check(setup.program.wait(60) == 0, "the installer ended with 0")
        bed.shot(bed.korvane_window(args.version_b), os.path.join(args.artifacts, "4-korvane.png"))
        start = bed.next_start(known)
        check(start["version"] == args.version_b, f"Korvane's log: {start}")
    finally:
        running.kill()
        if setup:
            setup.program.kill()
        bed.end_korvane()


def installed_into(args, bed, standin, name):
    """A silent installation into C:\\`name`\\Korvane by the install job: the
    Linux paths of the chosen folder and the product folder, and the product
    folder's uninstaller as a command."""
    folder, folder_win = fresh_folder(bed.env, name)
    standin.scenario(f"getversion=accepted&version={args.version}")
    bed.install(folder_win)
    return folder, os.path.join(folder, "Korvane"), [folder_win + "\\Korvane\\unins000.exe"]


def installed_with_user_files(args, bed, standin, name):
    """An installation into C:\\`name`\\Korvane by the install job, the user's
    own files added: the Linux path of the product folder and its Windows
    name."""
    folder, product, _ = installed_into(args, bed, standin, name)
    for user_file in USER_FILES:
        os.makedirs(os.path.dirname(os.path.join(product, user_file)), exist_ok=True)
        with open(os.path.join(product, user_file), "w") as f:
            f.write(user_file)
    # Beside the product folder, with a name the package has.
    with open(os.path.join(folder, "readme.txt"), "w") as f:
        f.write("not Korvane's")
    return product, "C:\\" + name + "\\Korvane"


def users_files(bed, product):
    """The product folder as the bed names it, and what an uninstall must
    leave there: the user's files and the package's folders that hold them."""
    product_top = os.path.relpath(product, bed.drive_c)
    kept = {os.path.join(product_top, p) for p in USER_FILES + ("data", "plugins")}
    return product_top, {p: v for p, v in bed.snapshot(product_top).items() if p in kept}


def uninstall_silently(args, bed, product, product_win):
    uninstaller = Program(args.build, [product_win + "\\unins000.exe", "/S"], env=bed.env)
    check(uninstaller.wait(120) == 0, "the uninstaller ended with 0")
    # The copy in the temporary folder finishes after the first run ends.
    wait_until(lambda: not os.path.exists(os.path.join(product, "unins000.exe")), 30, "unins000.exe removed")
    wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")


def check_removed(args, bed, product):
    for name in package_entries(args.package):
        if name != "data":  # holds the user's file
            check(not os.path.exists(os.path.join(product, name)), f"{name} removed")
    for link in LINKS:
        check(not os.path.exists(os.path.join(bed.drive_c, link)), f"{link} removed")
    for key in (PRODUCT_KEY, UNINSTALL_KEY):
        check(not bed.key_exists(key), f"{key} removed")


def case_uninstall_silent(args, bed, standin):
    """unins000.exe /S with Korvane running: the package's files, the links
    and the keys go; the user's files and everything outside the product
    folder stay as they were."""
    product, product_win = installed_with_user_files(args, bed, standin, "Korvane Uninstall Test")
    running = Program(args.build, [product_win + "\\Korvane.exe"], env=bed.env)
    try:
        bed.korvane_window(args.version, running)
        product_top, users = users_files(bed, product)
        # What may change outside: the links, the temporary folder (where the
        # uninstaller runs from) and Korvane's log.
        leave_out = (product_top, bed.temp, bed.log_folder, bed.data_folder) + LINKS
        outside = bed.snapshot(leave_out=leave_out)
        uninstall_silently(args, bed, product, product_win)
        running.wait(30)

        check_removed(args, bed, product)
        check(bed.snapshot(product_top) == users, f"only the user's files left: {sorted(bed.snapshot(product_top))}")
        change = differences(outside, bed.snapshot(leave_out=leave_out))
        check(not any(change.values()), f"changed outside the product folder: {change}")
    finally:
        running.kill()
        bed.end_korvane()


def case_uninstall_after_a_broken_update(args, bed, standin):
    """An update ended half-way through its clean-up (its journal names the
    two files it had moved aside so far): the uninstaller puts them back
    before it removes anything, so it removes the whole installation and
    leaves no backup behind."""
    product, product_win = installed_with_user_files(args, bed, standin, "Korvane Broken Update")
    backup = os.path.join(product, "~korvane-update-Xq7Rt2mPz9Lk")
    os.makedirs(backup)
    moved = ["Korvane.exe", "data/core.pak"]
    lines = ["korvane update journal 1"]
    for number, name in enumerate(moved):
        os.replace(os.path.join(product, name), os.path.join(backup, str(number)))
        lines.append(f"move {number} {name.replace('/', chr(92))}")
    with open(os.path.join(backup, "journal.txt"), "w", newline="\n") as f:
        f.write("\n".join(lines + [""]))
    product_top, users = users_files(bed, product)
    uninstall_silently(args, bed, product, product_win)
    check(not os.path.exists(backup), "the backup is gone")
    check_removed(args, bed, product)
    check(bed.snapshot(product_top) == users, f"only the user's files left: {sorted(bed.snapshot(product_top))}")


def case_outside_the_code_page(args, bed, standin):
    """Installed with /S into a folder no ANSI code page can name, Korvane
    starts from there and its uninstaller removes it all."""
    folder, folder_win = fresh_folder(bed.env, "Korvane \u65e5\u672c \u00e9t\u00e9")
    standin.scenario(f"getversion=accepted&version={args.version}")
    bed.install(folder_win)
    product, product_win = os.path.join(folder, "Korvane"), folder_win + "\\Korvane"
    check(os.path.exists(os.path.join(product, "Korvane.exe")), "installed")
    uninstaller = Program(args.build, [product_win + "\\unins000.exe", "/S"], env=bed.env)
    check(uninstaller.wait(120) == 0, "the uninstaller ended with 0")
    wait_until(lambda: not os.path.exists(product), 30, "the product folder to go")
    wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")
    check_removed(args, bed, product)


def answer_uninstaller(args, bed, what, shot, button, title=UNINSTALL_TITLE):
    """Waits for the uninstaller's box (`what` names it), saves it as `shot`
    and presses `button`. The shot is taken once the box has settled on the
    screen, which is also when it takes a click (a box just mapped may not
    yet: seen once, on a busy machine)."""
    box = wait_until(lambda: bed.screen.windows_named(title), 60, what)[0]
    bed.shot(box, os.path.join(args.artifacts, shot))
    bed.click_from_bottom_centre(box, button)


def check_unchanged(bed, before, leave_out, when):
    change = differences(before, bed.snapshot(leave_out=leave_out))
    check(not any(change.values()), f"changed {when}: {change}")


def case_uninstall_asks_first(args, bed, standin):
    """unins000.exe as a user starts it: the question first; No changes
    nothing; Yes removes Korvane, says what went, and takes the product
    folder too once nothing is left in it."""
    folder, product, uninstaller = installed_into(args, bed, standin, "Korvane Question Test")
    leave_out = (bed.temp, bed.log_folder, bed.data_folder)
    before = bed.snapshot(leave_out=leave_out)
    keys = [registry(args, bed.env, key) for key in (PRODUCT_KEY, UNINSTALL_KEY)]
    first = Program(args.build, uninstaller, env=bed.env)
    second = None
    try:
        answer_uninstaller(args, bed, "the question", "1-question.png", NO)
        check(first.wait(30) == 1, "the answer No ends the uninstaller with 1")
        check_unchanged(bed, before, leave_out, "after No")
        check([registry(args, bed.env, key) for key in (PRODUCT_KEY, UNINSTALL_KEY)] == keys, "keys kept")

        second = Program(args.build, uninstaller, env=bed.env)
        answer_uninstaller(args, bed, "the question", "1-question-again.png", YES)
        check(second.wait(120) == 0, "the uninstaller ended with 0")
        answer_uninstaller(args, bed, "the summary", "2-summary.png", OK)
        wait_until(lambda: not bed.screen.windows_named(UNINSTALL_TITLE), 30, "the summary to close")
        wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")
        check_removed(args, bed, product)
        check(not os.path.exists(product), "the emptied product folder removed")
        check(os.path.isdir(folder), "the folder it was installed into kept")
    finally:
        first.kill()
        if second:
            second.kill()


def case_uninstall_in_german(args, bed, standin):
    """On a German Windows the uninstaller asks and tells in German."""
    _, product, uninstaller = installed_into(args, bed, standin, "Korvane Deinstallation")
    german = user_language(args.build, bed.env, "de_DE.UTF-8")
    title = "^Korvane-Deinstallation$"
    program = Program(args.build, uninstaller, env=german)
    try:
        answer_uninstaller(args, bed, "the question", "1-frage.png", YES, title)
        check(program.wait(120) == 0, "the uninstaller ended with 0")
        answer_uninstaller(args, bed, "the summary", "2-zusammenfassung.png", OK, title)
        wait_until(lambda: not bed.screen.windows_named(title), 30, "the summary to close")
        wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")
        check_removed(args, bed, product)
    finally:
        program.kill()


def uninstall_string(args, bed):
    return registry(args, bed.env, UNINSTALL_KEY).get("UninstallString", "")


def case_uninstall_entry_names_the_kept_copy(args, bed, standin):
    """The uninstall entry names the installer's checked copy of the
    uninstaller, where only administrators write, not the product folder's
    (whose folders above a user may have made). Run as it stands there, it
    removes the product and then itself."""
    product, product_win = installed_with_user_files(args, bed, standin, "Korvane Kept Uninstaller")
    kept = os.path.join(bed.drive_c, bed.kept_uninstaller)
    command = uninstall_string(args, bed)
    check(command == '"C:\\ProgramData\\Korvane\\Uninstall\\unins000.exe"', f"UninstallString: {command}")
    with open(kept, "rb") as f, open(os.path.join(product, "unins000.exe"), "rb") as g:
        check(f.read() == g.read(), "the kept copy is the package's uninstaller")
    product_top, users = users_files(bed, product)
    uninstaller = Program(args.build, [command.strip('"'), "/S"], env=bed.env)
    check(uninstaller.wait(120) == 0, "the kept uninstaller ended with 0")
    wait_until(lambda: not os.path.exists(os.path.join(product, "unins000.exe")), 30, "unins000.exe removed")
    wait_until(lambda: not os.path.exists(kept), 30, "the kept copy to go")
    wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")
    check_removed(args, bed, product)
    check(bed.snapshot(product_top) == users, f"only the user's files left: {sorted(bed.snapshot(product_top))}")


def folder_kb(folder):
    total = 0
    for top, _, files in os.walk(folder):
        total += sum(os.path.getsize(os.path.join(top, name)) for name in files)
    return (total + 1023) // 1024


def case_deployment(args, bed, standin):
    """As a deployment tool installs and removes Korvane: /S /D= into folders
    that are not there yet, blanks in their names; the uninstall entry as
    Apps & features, winget and Intune read it; QuietUninstallString run as
    it stands; the uninstaller's exit codes and logs."""
    top, top_win = fresh_folder(bed.env, "Korvane Deploy")
    shutil.rmtree(top)
    folder_win = top_win + "\\Two Levels\\Apps"
    standin.scenario(f"getversion=accepted&version={args.version}")
    bed.install(folder_win)
    product = os.path.join(top, "Two Levels", "Apps", "Korvane")
    check(os.path.exists(os.path.join(product, "Korvane.exe")), "installed into the folders made for it")

    entry = registry(args, bed.env, UNINSTALL_KEY)
    uninstall = entry.get("UninstallString", "")
    check(entry.get("QuietUninstallString") == uninstall + " /S", f"QuietUninstallString: {entry}")
    check(entry.get("URLInfoAbout") == entry.get("HelpLink") and entry.get("URLInfoAbout"), f"URLInfoAbout: {entry}")
    check(entry.get("InstallDate") == datetime.date.today().strftime("%Y%m%d"), f"InstallDate: {entry}")
    check(entry.get("NoModify") == "0x1" and entry.get("NoRepair") == "0x1", f"NoModify, NoRepair: {entry}")
    size = int(entry.get("EstimatedSize", "0"), 16)
    check(abs(size - folder_kb(product)) <= 4, f"EstimatedSize {size} KB, the folder {folder_kb(product)} KB")

    # As it stands: the program in quotes, then its switch.
    program, switch = re.fullmatch(r'"([^"]+)" (/S)', entry["QuietUninstallString"]).groups()
    logs = os.path.join(bed.drive_c, bed.data_folder, "Logs")
    before = set(os.listdir(logs))
    check(Program(args.build, [program, switch], env=bed.env).wait(120) == 0, "the quiet uninstall ended with 0")
    wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")
    check_removed(args, bed, product)
    check(not os.path.exists(product), "the product folder removed")
    new = sorted(set(os.listdir(logs)) - before)
    check(len(new) == 2 and all(re.fullmatch(r"KorvaneUninstall \d{4}-\d\d-\d\d #\d{3}\.log", n) for n in new),
          f"a log of each run of the uninstaller: {new}")
    for name in new:
        with open(os.path.join(logs, name), encoding="utf-8") as f:
            check(f.read().rstrip().endswith("exit code 0"), f"{name} ends with its exit code")

    # An uninstaller beside no installation cannot run.
    check(Program(args.build, [args.uninstaller, "/S"], env=bed.env).wait(60) == 2, "exit code 2 beside nothing")


def case_uninstall_waits_for_an_installation(args, bed, standin):
    """While an installer runs (its window open: it holds the installation
    lock), the uninstaller changes nothing: with /S it ends with 4, with its
    questions it says why and ends."""
    _, product, uninstaller = installed_into(args, bed, standin, "Korvane Uninstall Waits")
    leave_out = (bed.temp, bed.log_folder, bed.data_folder)
    before = bed.snapshot(leave_out=leave_out)
    setup = Setup(args, bed.env)
    try:
        check(Program(args.build, uninstaller + ["/S"], env=bed.env).wait(60) == 4, "/S while installing: 4")
        asking = Program(args.build, uninstaller, env=bed.env)
        answer_uninstaller(args, bed, "the uninstaller's message", "uninstall-while-installing.png", OK)
        check(asking.wait(30) == 4, "asked while installing: 4")
        check_unchanged(bed, before, leave_out, "while an installation runs")
    finally:
        setup.program.kill()
    wait_until(lambda: not setup.program.running(), 30, "the installer's end")
    check(Program(args.build, uninstaller + ["/S"], env=bed.env).wait(120) == 0, "afterwards it removes Korvane")
    wait_until(lambda: not os.path.exists(product), 30, "the product folder to go")


def case_uninstall_leaves_a_folder_no_longer_ours(args, bed, standin):
    """A product folder whose rights were loosened since (anyone may write
    in it now, so its list may name anyone's files): the links and keys go,
    nothing in the folder does."""
    product, product_win = installed_with_user_files(args, bed, standin, "Korvane Loosened")
    os.chmod(product, 0o777)
    before = bed.snapshot(os.path.relpath(product, bed.drive_c))
    uninstaller = Program(args.build, [product_win + "\\unins000.exe", "/S"], env=bed.env)
    check(uninstaller.wait(120) == 0, "the uninstaller ended with 0")
    wait_until(lambda: not bed.uninstaller_copies(), 30, "the uninstaller's copy to go")
    for link in LINKS:
        check(not os.path.exists(os.path.join(bed.drive_c, link)), f"{link} removed")
    for key in (PRODUCT_KEY, UNINSTALL_KEY):
        check(not bed.key_exists(key), f"{key} removed")
    check(bed.snapshot(os.path.relpath(product, bed.drive_c)) == before, "files removed from a folder not ours")


def arguments(parser):
    parser.add_argument("--program", required=True, help="KorvaneSetup.exe")
    parser.add_argument("--setup", required=True, help="KorvaneSetup.exe")
    parser.add_argument("--uninstaller", required=True, help="the package's unins000.exe, as built")
    parser.add_argument("--package", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--package-b", required=True)
    parser.add_argument("--version-b", required=True)
    parser.add_argument("--standin-port", type=int, required=True)
    parser.add_argument("--https-port", type=int, required=True)


def run(case, args):
    standin = Standin(args.standin_port)
    standin.reset()
    bed = Bed(args)
    forget_installed_product(args.build, bed.env)
    try:
        case(args, bed, standin)
    finally:
        standin.reset()


if __name__ == "__main__":
    sys.exit(run_case(globals(), arguments, run))
