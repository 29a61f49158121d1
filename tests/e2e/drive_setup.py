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
import re
import shutil
import socket
import subprocess
import sys
import urllib.parse
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from standin import Standin  # noqa: E402
from setup_window import (BLANK, FINISH, INSTALL, START_NOW, Setup, forget_installed_product, fresh_folder, registry,
                          start_installation)  # noqa: E402
from xdrive import (SOURCE, Failure, Program, Screen, bed_environment, check, run_case, user_language,  # noqa: E402
                    wait_until, windows_path)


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
            # Gone already: the program is ending (slowly, on a busy machine).
            if setup.geometry() is None:
                break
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


def unusable_folder(env):
    """A /D= that ends a silent run with 3 before anything is installed: a
    folder below a file, which cannot be made."""
    blocker = os.path.join(env["WINEPREFIX"], "drive_c", "Korvane not a folder")
    if not os.path.isfile(blocker):
        open(blocker, "w").close()
    return "/D=C:\\Korvane not a folder\\Apps"


def silent(args, env, *options, timeout=180):
    """KorvaneSetup.exe with `options`, without a window: its exit code."""
    return Program(args.build, [args.program, *options], env=env).wait(timeout)


def log_lines(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")  # a log that is not UTF-8 fails here
    lines = text.split("\r\n")
    check(lines[-1] == "", "the log ends with a whole line")
    return [line[11:] for line in lines[:-1]]  # without the time


def case_silent_installation(args, env, standin):
    folder, folder_win = fresh_folder(env, "Korvane Silent Test")
    log_path, log_win = fresh_folder(env, "Korvane Silent Logs")
    log_file = log_win + "\\setup.log"
    # As a deployment tool passes arguments: each in quotes when it has blanks.
    check(silent(args, env, "/S", "/LOG=" + log_file, "/D=" + folder_win) == 0, "exit code 0")
    product = os.path.join(folder, "Korvane")
    check(os.path.exists(os.path.join(product, "Korvane.exe")), "Korvane.exe installed")
    key = registry(args, env, "HKLM\\Software\\Korvane")
    check(key.get("InstallDir") == folder_win, f"product key: {key}")
    drive_c = os.path.join(env["WINEPREFIX"], "drive_c")
    for link in ("users/Public/Desktop/Korvane.lnk", "ProgramData/Microsoft/Windows/Start Menu/Korvane.lnk"):
        check(os.path.exists(os.path.join(drive_c, link)), f"link {link}")
    check(standin.end_report()["error"] == "success", "the end report")
    lines = log_lines(os.path.join(log_path, "setup.log"))
    for expected in ("command line: ", "silent installation into " + folder_win, "step start report: ok",
                     "step version check: ok", "step download: ok", "step package check: ok",
                     "step extraction: ok", "step links: ok", "step registration: ok", "step end report: ok",
                     "end report: success", "exit code 0"):
        check(any(line.startswith(expected) for line in lines), f"a log line {expected!r}: {lines}")
    check(any(line.startswith("GET https://") and "status 200" in line for line in lines), "the download's line")
    check(any(line.startswith("POST http://") and "/getversion" in line for line in lines), "the version check's")

    # Without /D=: into the folder the wizard would propose, the one the
    # product key names now.
    second = log_win + "\\proposed.log"
    check(silent(args, env, "/S", "/LOG=" + second) == 0, "exit code 0 into the proposed folder")
    lines = log_lines(os.path.join(log_path, "proposed.log"))
    check("silent installation into " + folder_win in lines, f"into the proposed folder: {lines}")

    # A folder no ANSI code page can name, without /LOG= and the folder in
    # the form deployment scripts write: the rest of the line.
    folder, folder_win = fresh_folder(env, "Korvane \u65e5\u672c \u00e9t\u00e9")
    check(silent(args, env, "/S", "/D=" + folder_win) == 0, "exit code 0 into " + folder_win)
    product = os.path.join(folder, "Korvane")
    for name in ("Korvane.exe", "unins000.exe", "data"):
        check(os.path.exists(os.path.join(product, name)), f"{name} installed into {folder}")
    check(standin.end_report()["error"] == "success", "the end report")


def case_silent_failures(args, env, standin):
    folder, folder_win = fresh_folder(env, "Korvane Silent Failures")
    open(os.path.join(folder, "a file"), "w").close()
    log_path, log_win = fresh_folder(env, "Korvane Silent Failure Logs")
    cases = [
        # scenario, options after /S, exit code, a line the log must hold
        ("package=reset&after=0&times=1000", ["/D=" + folder_win], 1, "step download: transfer failed"),
        ("package=not_found", ["/D=" + folder_win], 2, "package refused: not a ZIP archive"),
        ("", ["/D=Korvane"], 3, "options: /D= needs an absolute folder"),
        # A folder /D= names is made, but not where a file stands.
        ("", ["/D=" + folder_win + "\\a file\\Apps"], 3, "the folder cannot be made: "),
        ("", ["/Quiet"], 3, "options: unknown option /Quiet"),
        ("", ["/LANG=xx"], 3, "options: /LANG=xx is not one of this installer's languages: en, zh-CN, zh-TW, ja, ko, "
                              "de, fr, es, pt-BR, ru"),
    ]
    for number, (scenario, options, code, line) in enumerate(cases):
        standin.reset()
        if scenario:
            standin.scenario(scenario)
        log_file = f"{log_win}\\case{number}.log"
        got = silent(args, env, "/S", "/LOG=" + log_file, *options)
        lines = log_lines(os.path.join(log_path, f"case{number}.log"))
        check(got == code, f"{options} with {scenario!r}: exit code {got}, not {code}: {lines}")
        check(any(l.startswith(line) for l in lines), f"{options}: a log line {line!r}: {lines}")
        check(lines[-1] == f"exit code {code}", f"the last line: {lines[-1]}")


def fields(body):
    return {name: values[0] for name, values in urllib.parse.parse_qs(body).items()}


def told_language(standin, tag):
    """The release service was asked in `tag`, and both reports came in it."""
    asked = [fields(r["body"]) for r in standin.requests() if r["path"] == "/getversion"]
    check(asked and all(a.get("en") == tag for a in asked), f"the version check's language: {asked}")
    reports = [fields(r["body"]) for r in standin.requests() if r["path"] in ("/install_start", "/install_end")]
    check(len(reports) == 2 and all(r.get("lang") == tag for r in reports), f"the reports' language: {reports}")


def case_chinese_user(args, env, standin):
    """A user whose Windows speaks Simplified Chinese gets the wizard, the
    shortcuts and the services in it."""
    env = user_language(args.build, env, "zh_CN.UTF-8")
    artifacts = args.artifacts
    folder, folder_win = fresh_folder(env, "Korvane Chinese User")
    setup = Setup(args, env)
    try:
        start_installation(setup, folder_win, artifacts)
        setup.wait_height(339, 180)
        setup.settled_shot(os.path.join(artifacts, "4-finish.png"))
        check(os.path.exists(os.path.join(folder, "Korvane", "Korvane.exe")), "Korvane.exe installed")
        wait_until(lambda: "/install_end" in standin.paths(), 60, "the end report")
    finally:
        setup.program.kill()
    told_language(standin, "zh-CN")
    with open(os.path.join(drive_c(env), "users/Public/Desktop/Korvane.lnk"), "rb") as f:
        check("\u542f\u52a8 Korvane".encode("utf-16-le") in f.read(), "the link's description in Chinese")
    lines = newest_log(env)
    check("language zh-CN (the user's preferred zh-CN)" in lines, f"the log's language: {lines[:8]}")
    check(any(l.startswith("font: Microsoft YaHei") for l in lines), "the log's font")


def case_japanese_user_and_the_guide(args, env, standin):
    """A Japanese user installs, the services told "ja"; then a failed
    installation opens the English guide page, as the maker's site has none
    in Japanese."""
    env = user_language(args.build, env, "ja_JP.UTF-8")
    artifacts = args.artifacts
    folder, folder_win = fresh_folder(env, "Korvane Japanese User")
    setup = Setup(args, env)
    try:
        start_installation(setup, folder_win, os.path.join(artifacts, "installed"))
        setup.wait_height(339, 180)
        setup.settled_shot(os.path.join(artifacts, "installed", "4-finish.png"))
        check(os.path.exists(os.path.join(folder, "Korvane", "Korvane.exe")), "Korvane.exe installed")
        wait_until(lambda: "/install_end" in standin.paths(), 60, "the end report")
    finally:
        setup.program.kill()
    told_language(standin, "ja")

    standin.reset()
    forget_installed_product(args.build, env)
    folder, folder_win = fresh_folder(env, "Korvane Japanese Failure")
    standin.scenario("package=not_found")
    browser_log = os.path.join(args.build, "tests", "support", "fakebrowser.log")
    before = len(open(browser_log).read().splitlines()) if os.path.exists(browser_log) else 0
    setup = Setup(args, env)
    try:
        start_installation(setup, folder_win, artifacts)
        wait_until(lambda: "/install_end" in standin.paths(), 120, "the end report")
        opened = lambda: [l for l in open(browser_log).read().splitlines()[before:]  # noqa: E731
                          if "korvane-download-guide-" in l] if os.path.exists(browser_log) else []
        wait_until(opened, 30, "the guide page")
        setup.settled_shot(os.path.join(artifacts, "3-failed.png"))
        check(all("korvane-download-guide-en-win.html" in l for l in opened()), f"the English guide: {opened()}")
    finally:
        setup.program.kill()
    told_language(standin, "ja")


def case_one_at_a_time(args, env, standin):
    folder, folder_win = fresh_folder(env, "Korvane One At A Time")
    setup = Setup(args, env)
    try:
        check(silent(args, env, "/S", "/D=" + folder_win, timeout=60) == 4, "a silent second one: exit code 4")
        check(not os.path.exists(os.path.join(folder, "Korvane", "Korvane.exe")), "nothing installed")
        check(silent(args, env, timeout=60) == 0, "a second one with a window ends at once")
        check(len(setup.screen.windows_named("^KorvaneSetup$")) == 1, "one wizard window")
    finally:
        setup.program.kill()
    # Killed, it blocks nobody.
    wait_until(lambda: not setup.program.running(), 30, "the first installer's end")
    check(silent(args, env, "/S", "/D=" + folder_win) == 0, "the next installs")


def case_default_log(args, env, standin):
    """Without /LOG=, each run's log is a new file in the installer's own
    folder under ProgramData, which only administrators may change; the
    newest 30 stay."""
    logs = os.path.join(env["WINEPREFIX"], "drive_c", "ProgramData", "Korvane", "Logs")
    os.makedirs(logs, exist_ok=True)
    # The other cases' runs leave their logs here too, all newer than the
    # ones below: without them the count is this case's own.
    for name in os.listdir(logs):
        if name.startswith("KorvaneSetup ") and name.endswith(".log"):
            os.remove(os.path.join(logs, name))
    # Older runs' logs, more than are kept, and a file that is no log of ours.
    for number in range(1, 41):
        with open(os.path.join(logs, f"KorvaneSetup 2020-01-01 #{number:03d}.log"), "w") as f:
            f.write("an old run\r\n")
    with open(os.path.join(logs, "notes.txt"), "w") as f:
        f.write("not a log")
    before = set(os.listdir(logs))
    check(silent(args, env, "/S", unusable_folder(env)) == 3, "exit code 3")
    check(silent(args, env, "/S", unusable_folder(env)) == 3, "exit code 3 again")
    now = set(os.listdir(logs))
    made = sorted(n for n in now - before if n.startswith("KorvaneSetup "))
    check(len(made) == 2 and made[0].endswith(".log") and made[0] != made[1], f"two new logs: {made}")
    for name in made:
        check(log_lines(os.path.join(logs, name))[-1] == "exit code 3", name)
    ours = sorted(n for n in now if n.startswith("KorvaneSetup ") and n.endswith(".log"))
    check(len(ours) == 30, f"the newest 30 kept: {len(ours)}")
    check("KorvaneSetup 2020-01-01 #001.log" not in now and "KorvaneSetup 2020-01-01 #040.log" in now,
          f"the oldest went: {ours[:3]}")
    check("notes.txt" in now, "a file of another name stays")


def drive_c(env):
    return os.path.join(env["WINEPREFIX"], "drive_c")


def tree(folder):
    """{path below `folder`: (mode, bytes)} of every file and folder, links
    as links."""
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            status = os.lstat(path)
            data = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    data = f.read()
            found[os.path.relpath(path, folder)] = (status.st_mode, data)
    return found


def newest_log(env):
    """The lines of the newest log in the installer's own folder: by date,
    then number."""
    logs = os.path.join(drive_c(env), "ProgramData", "Korvane", "Logs")
    names = [n for n in os.listdir(logs) if re.fullmatch(r"KorvaneSetup \d{4}-\d\d-\d\d #\d+\.log", n)]
    name = max(names, key=lambda n: (n[13:23], int(n[25:-4])))
    return log_lines(os.path.join(logs, name))


def case_log_option_refuses_links(args, env, standin):
    """/LOG= is opened by handle and used only where it was named: a hard
    link to another file, a link to one and a file below a linked folder are
    refused (exit 3 with /S, why in the installer's own log) and what they
    lead to is left as it was."""
    folder, folder_win = fresh_folder(env, "Korvane Log Links")
    outside = os.path.join(env["WINEPREFIX"], "outside-the-prefix")
    shutil.rmtree(outside, ignore_errors=True)
    os.makedirs(outside)
    for name in ("hard-linked.txt", "linked.txt"):
        with open(os.path.join(outside, name), "w") as f:
            f.write("not the installer's")
    os.link(os.path.join(outside, "hard-linked.txt"), os.path.join(folder, "hard.log"))
    os.symlink(os.path.join(outside, "linked.txt"), os.path.join(folder, "link.log"))
    os.symlink(outside, os.path.join(folder, "linked folder"))
    cases = [("hard.log", "a hard link"), ("link.log", "another place"),
             ("linked folder\\setup.log", "another place")]
    for name, why in cases:
        before = tree(outside)
        got = silent(args, env, "/S", "/LOG=" + folder_win + "\\" + name, "/D=" + folder_win)
        check(got == 3, f"/LOG= to {name}: exit code {got}, not 3")
        check(tree(outside) == before, f"/LOG= to {name} changed what it leads to")
        lines = newest_log(env)
        check(any(line.startswith("options: /LOG=") and why in line for line in lines),
              f"the refusal of {name} in the installer's own log: {lines}")
    check(not os.path.exists(os.path.join(folder, "Korvane")), "nothing installed meanwhile")
    # Where it names a plain file, the file is used, emptied first.
    plain = os.path.join(folder, "plain.log")
    with open(plain, "w") as f:
        f.write("x" * 100000)
    check(silent(args, env, "/S", "/LOG=" + folder_win + "\\plain.log", unusable_folder(env)) == 3, "exit 3")
    lines = log_lines(plain)
    check(lines[0].startswith("KorvaneSetup for Korvane") and lines[-1] == "exit code 3", f"the log: {lines[:2]}")


def case_someone_elses_folder(args, env, standin):
    """A Korvane folder that holds files no installation of ours put there
    (the bed keeps no owners: one any user may write to), or that is a link:
    refused with exit 3 and nothing in it changed."""
    folder, folder_win = fresh_folder(env, "Korvane Someone Else")
    product = os.path.join(folder, "Korvane")
    os.makedirs(os.path.join(product, "saves"))
    for name in ("Korvane.exe", "saves/game1.sav", "readme.txt"):
        with open(os.path.join(product, name), "w") as f:
            f.write("someone else's " + name)
    for path in (product, os.path.join(product, "saves")):
        os.chmod(path, 0o777)
    before = tree(product)
    check(silent(args, env, "/S", "/D=" + folder_win) == 3, "someone else's folder: exit code 3")
    check(tree(product) == before, "someone else's folder changed")
    lines = newest_log(env)
    check(any("someone else's" in line for line in lines), f"the log says why: {lines}")

    linked, linked_win = fresh_folder(env, "Korvane Linked")
    elsewhere = os.path.join(env["WINEPREFIX"], "linked-product")
    shutil.rmtree(elsewhere, ignore_errors=True)
    os.makedirs(elsewhere)
    os.symlink(elsewhere, os.path.join(linked, "Korvane"))
    check(silent(args, env, "/S", "/D=" + linked_win) == 3, "a linked product folder: exit code 3")
    check(os.listdir(elsewhere) == [], f"written through the link: {os.listdir(elsewhere)}")
    check(any("a link to another place" in line for line in newest_log(env)), "the log says why")


def case_folder_taken_over(args, env, standin):
    """A product folder an installation of ours names (its list is there),
    with a folder and a file any user may write to: everything in it is made
    ours before the installation touches it, and the user's file stays."""
    folder, folder_win = fresh_folder(env, "Korvane Taken Over")
    product = os.path.join(folder, "Korvane")
    os.makedirs(os.path.join(product, "data", "open"))
    with open(os.path.join(product, "uninstall.lst"), "w") as f:
        f.write("Korvane.exe\r\nold.dll\r\n")
    with open(os.path.join(product, "old.dll"), "w") as f:
        f.write("the last version's")
    with open(os.path.join(product, "data", "open", "mine.txt"), "w") as f:
        f.write("the user's")
    for path in (os.path.join(product, "data", "open"), os.path.join(product, "data", "open", "mine.txt"),
                 os.path.join(product, "old.dll")):
        os.chmod(path, 0o777 if os.path.isdir(path) else 0o666)
    check(silent(args, env, "/S", "/D=" + folder_win) == 0, "exit code 0")
    check(os.path.exists(os.path.join(product, "Korvane.exe")), "installed")
    check(not os.path.exists(os.path.join(product, "old.dll")), "the listed file of the last version went")
    with open(os.path.join(product, "data", "open", "mine.txt")) as f:
        check(f.read() == "the user's", "the user's file stays")
    for path, (mode, _) in tree(product).items():
        check(mode & 0o002 == 0, f"{path} is still open to anyone: {oct(mode)}")
    check(any("taken over" in line for line in newest_log(env)), "the log says it was taken over")


def case_data_folder_not_ours(args, env, standin):
    """The installer's own folder under ProgramData, made first by someone
    else (open to anyone), or a link in its place: moved aside as it is,
    never walked, and made anew for the run's log."""
    data = os.path.join(drive_c(env), "ProgramData", "Korvane")
    parent = os.path.dirname(data)
    # A link in its place is found too, but only Windows can show it moved
    # aside as itself: Wine makes no junctions, and renames what a Unix link
    # leads to.
    for planted in ("open folder",):
        shutil.rmtree(data, ignore_errors=True)
        if os.path.islink(data):
            os.remove(data)
        elsewhere = os.path.join(env["WINEPREFIX"], "planted-data-folder")
        shutil.rmtree(elsewhere, ignore_errors=True)
        os.makedirs(os.path.join(elsewhere, "Logs"))
        with open(os.path.join(elsewhere, "Logs", "planted.txt"), "w") as f:
            f.write("planted")
        if planted == "link":
            os.symlink(elsewhere, data)
        else:
            shutil.copytree(elsewhere, data)
            for top, folders, files in os.walk(data):
                os.chmod(top, 0o777)
        before = tree(elsewhere)
        moved_before = {n for n in os.listdir(parent) if n.startswith("Korvane.moved-")}
        check(silent(args, env, "/S", unusable_folder(env)) == 3, f"{planted}: exit code 3")
        moved = {n for n in os.listdir(parent) if n.startswith("Korvane.moved-")} - moved_before
        check(len(moved) == 1, f"{planted}: moved aside once: {moved}")
        check(os.path.isdir(data) and not os.path.islink(data), f"{planted}: made anew")
        check(os.stat(data).st_mode & 0o002 == 0, f"{planted}: the new one is not open to anyone")
        check(tree(elsewhere) == before, f"{planted}: what it led to changed")
        lines = newest_log(env)
        check(any("moved aside" in line for line in lines), f"{planted}: the log says so: {lines}")
        check(lines[-1] == "exit code 3", f"{planted}: the log in the new folder")
        for name in moved:
            path = os.path.join(parent, name)
            if os.path.islink(path):
                os.remove(path)
            else:
                shutil.rmtree(path)


def case_lock_squatted(args, env, standin):
    """An object of the name earlier installers used as their lock, made
    first by any user's program: it blocks nothing."""
    folder, folder_win = fresh_folder(env, "Korvane Lock Squatted")
    holder_folder, _ = fresh_folder(env, "Korvane Lock Holder")
    holder = os.path.join(holder_folder, "holder.exe")
    shutil.copy(args.child, holder)
    linger = os.path.join(holder_folder, "holder.linger")
    open(linger, "w").close()
    squatter = Program(args.build, [holder, "--hold-object=Global\\KorvaneSetup.Installation"], env=env)
    try:
        wait_until(lambda: os.path.exists(os.path.join(holder_folder, "holder.log")), 30, "the squatter's start")
        check(squatter.running(), "the squatter holds its object")
        check(silent(args, env, "/S", "/D=" + folder_win) == 0, "installed beside it: exit code 0")
    finally:
        os.remove(linger)
        squatter.kill()


def case_options_box(args, env, standin):
    """/? shows the options and ends with 0; an unknown option, or a language
    that is none of ours, shows them too (the languages listed) and ends with
    3. /LANG= names the box's language."""
    screen = Screen(env)
    for number, (options, code) in enumerate(((["/?"], 0), (["/Quiet"], 3), (["/LANG=de", "/?"], 0),
                                              (["/LANG=xx"], 3))):
        program = Program(args.build, [args.program, *options], env=env)
        try:
            box = wait_until(lambda: screen.windows_named("^KorvaneSetup$"), 60, f"the box of {options}")[0]
            # Where the box is now: one just mapped may still move, and not
            # be painted yet (all one colour).
            def area():
                g = screen.geometry(box)
                return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]) if g else None
            wait_until(lambda: area() and len(set(screen.pixels(*area()))) > 2, 30, "the box painted")
            screen.settled_screenshot(os.path.join(args.artifacts, f"options{number}.png"), area)
            g = screen.geometry(box)
            screen.click(g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)
            screen.wait_focus("^KorvaneSetup$")
            screen.key("Return")
            check(program.wait(30) == code, f"{options}: exit code {code}")
            # Before the next: a box that is going could be taken for its.
            wait_until(lambda: not screen.windows_named("^KorvaneSetup$"), 30, "the box gone")
        finally:
            program.kill()
    check(standin.paths() == [], "nothing was asked of the services")


def case_folder_option_fills_the_field(args, env, standin):
    folder, folder_win = fresh_folder(env, "Korvane Named Folder")
    setup = Setup(args, env, ["/D=" + folder_win])
    try:
        setup.settled_shot(os.path.join(args.artifacts, "1-configuration.png"))
        setup.click(INSTALL)
        setup.wait_height(FINISH, 180)
        check(os.path.exists(os.path.join(folder, "Korvane", "Korvane.exe")), "installed into the folder named")
        setup.program.kill()
    finally:
        setup.program.kill()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ReleaseSite:
    """nginx serving a folder the release tool made of `packages`, the
    stand-in handing every connection to the services on to it."""

    def __init__(self, args, standin, name, packages):
        self.folder = os.path.join(args.artifacts, name)
        ports = free_port(), free_port()
        certificates = os.path.join(args.build, "standin")
        command = [sys.executable, os.path.join(SOURCE, "tools", "release", "release.py"), "site",
                   "--download-host", args.download_host, "--version-port", str(ports[0]),
                   "--https-port", str(ports[1]), "--certificate", os.path.join(certificates, "localhost.pem"),
                   "--certificate-key", os.path.join(certificates, "localhost.key"), "--out", self.folder]
        # Started as root, nginx's workers would read the folder as nobody.
        if os.geteuid() == 0:
            command += ["--user", "root root"]
        for package in packages:
            command += ["--package", package]
        subprocess.run(command, check=True, timeout=60)
        subprocess.run(["nginx", "-p", self.folder, "-c", os.path.join(self.folder, "nginx.conf"),
                        "-e", os.path.join(self.folder, "logs", "error.log")], check=True, timeout=60)
        self.standin = standin
        standin.scenario(f"relay=to&http={ports[0]}&https={ports[1]}")

    def log(self, name):
        path = os.path.join(self.folder, "logs", name)
        return open(path, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(path) else []

    def stop(self):
        self.standin.scenario("relay=off")
        subprocess.run(["nginx", "-p", self.folder, "-c", os.path.join(self.folder, "nginx.conf"),
                        "-e", os.path.join(self.folder, "logs", "error.log"), "-s", "stop"], timeout=60)
        wait_until(lambda: not os.path.exists(os.path.join(self.folder, "nginx.pid")), 30, "nginx's end")


def product_files(product):
    """{path: bytes} of the files in `product`, without the folder check's probe."""
    found = {}
    for root, _, names in os.walk(product):
        for name in names:
            if name == ".lifile":
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, product).replace(os.sep, "/")] = f.read()
    return found


def case_release_from_nginx(args, env, standin):
    """The release service on nginx, from folders the release tool made:
    the built-in release installs, the later one updates it by ranges of its
    package (the files as a whole download gives them), and an answer that
    announces the older one again is refused with the product as it was."""
    package_folder = os.path.join(args.build, "product", "package")
    packages = sorted((os.path.join(package_folder, name) for name in os.listdir(package_folder)
                       if re.fullmatch(r"korvane-[0-9.]+\.zip", name)),
                      key=lambda path: [int(n) for n in re.findall(r"[0-9]+", os.path.basename(path))])
    check(len(packages) == 2, f"two releases of the product: {packages}")
    versions = [re.search(r"korvane-([0-9.]+)\.zip", p).group(1) for p in packages]
    folder, folder_win = fresh_folder(env, "Korvane From nginx")
    product = os.path.join(folder, "Korvane")
    logs, logs_win = fresh_folder(env, "Korvane nginx Logs")

    def install(site, log, code, status=200):
        try:
            check(silent(args, env, "/S", f"/LOG={logs_win}\\{log}", "/D=" + folder_win) == code,
                  f"exit code {code} for {site.folder}")
            lines = log_lines(os.path.join(logs, log))
            check(any(line.startswith("GET https://") and f"status {status}" in line for line in lines),
                  f"a download: {lines}")
            ends = [line for line in site.log("reports.log") if " /install_end " in line]
            check(len(ends) == 1, f"nginx logged the end report: {site.log('reports.log')}")
            return lines, ends[0]
        finally:
            site.stop()

    lines, end = install(ReleaseSite(args, standin, "site-first", packages[:1]), "first.log", 0)
    check("error=success" in end, f"the end report: {end}")
    check(registry(args, env, "HKLM\\Software\\Korvane").get("Version") == versions[0], "the first version registered")
    with zipfile.ZipFile(packages[0]) as z:
        check(product_files(product) == {i.filename: z.read(i) for i in z.infolist()}, "the release's files")

    lines, end = install(ReleaseSite(args, standin, "site-update", packages), "update.log", 0, status=206)
    check("error=success" in end, f"the end report: {end}")
    check(f"package: version {versions[1]} of " in " ".join(lines), f"the package's version logged: {lines}")
    check(registry(args, env, "HKLM\\Software\\Korvane").get("Version") == versions[1], "the update registered")
    installed = product_files(product)
    # Only what changed came, and the product is the release's, byte for byte.
    with zipfile.ZipFile(packages[0]) as old, zipfile.ZipFile(packages[1]) as new:
        check(installed == {i.filename: new.read(i) for i in new.infolist()}, "the update's files")
        changed = sorted(i.filename for i in new.infolist()
                         if i.filename != "release.manifest" and
                         (i.filename not in old.namelist() or old.read(i.filename) != new.read(i)))
    fetched = sorted(line[len("package by ranges: fetched "):] for line in lines
                     if line.startswith("package by ranges: fetched "))
    check(fetched == changed, f"fetched {fetched}, changed {changed}")
    check(not any(line.startswith("GET https://") and "status 200" in line for line in lines),
          f"no whole download: {lines}")

    lines, end = install(ReleaseSite(args, standin, "site-downgrade", packages[:1]), "downgrade.log", 2,
                         status=206)
    check(any(line.startswith("package refused: ") for line in lines), f"the refusal logged: {lines}")
    check("error=success" not in end, f"the end report: {end}")
    check(registry(args, env, "HKLM\\Software\\Korvane").get("Version") == versions[1], "the update still registered")
    now = product_files(product)
    check(now == installed, "the product as it was: " +
          ", ".join(sorted(name for name in set(now) | set(installed) if now.get(name) != installed.get(name))))


def case_package_option(args, env, standin):
    """/PACKAGE=: the package named is installed without the release service
    and without a download, checked as a download is: a tampered one and an
    older one are refused (exit 2) with nothing installed, and a name that is
    no file is an options error (exit 3)."""
    folder, folder_win = fresh_folder(env, "Korvane Offline")
    logs, logs_win = fresh_folder(env, "Korvane Offline Logs")
    product = os.path.join(folder, "Korvane")
    bad = os.path.join(args.build, "product", "bad-packages")
    good = os.path.join(args.build, "product", "package", "korvane-9.3.0.zip")
    for name, package, code, line in (
            ("tampered", os.path.join(bad, "tampered.zip"), 2, "package refused: entry "),
            ("older", os.path.join(bad, "older.zip"), 2, "package refused: the package's version 9.2.100 is older"),
            ("missing", os.path.join(bad, "no such package.zip"), 3, "options: /PACKAGE=")):
        log = f"{name}.log"
        check(silent(args, env, "/S", f"/LOG={logs_win}\\{log}", "/PACKAGE=" + windows_path(package),
                     "/D=" + folder_win) == code, f"{name}: exit code {code}")
        lines = log_lines(os.path.join(logs, log))
        check(any(entry.startswith(line) for entry in lines), f"{name}: a log line {line!r}: {lines}")
        check(not os.path.exists(os.path.join(product, "Korvane.exe")), f"{name}: nothing installed")
    check(silent(args, env, "/S", f"/LOG={logs_win}\\good.log", "/PACKAGE=" + windows_path(good),
                 "/D=" + folder_win) == 0, "the good package: exit code 0")
    with zipfile.ZipFile(good) as z:
        check(product_files(product) == {i.filename: z.read(i) for i in z.infolist()}, "the package's files")
    check(registry(args, env, "HKLM\\Software\\Korvane").get("Version") == "9.3.0", "its version registered")
    lines = log_lines(os.path.join(logs, "good.log"))
    check(not any(line.startswith(("POST http://", "GET https://")) for line in lines), f"no network asked: {lines}")
    paths = standin.paths()
    check(not any(p == "/getversion" or p.startswith("/products/") for p in paths), f"requests: {paths}")

    # The wizard takes it too: Install, and the finish page.
    folder, folder_win = fresh_folder(env, "Korvane Offline Wizard")
    setup = Setup(args, env, ["/PACKAGE=" + windows_path(good), "/D=" + folder_win])
    try:
        setup.settled_shot(os.path.join(args.artifacts, "1-configuration.png"))
        setup.click(INSTALL)
        setup.wait_height(FINISH, 180)
        setup.shot(os.path.join(args.artifacts, "2-finish.png"))
        with zipfile.ZipFile(good) as z:
            check(product_files(os.path.join(folder, "Korvane")) == {i.filename: z.read(i) for i in z.infolist()},
                  "the wizard installed the package's files")
    finally:
        setup.program.kill()
    paths = standin.paths()
    check(not any(p == "/getversion" or p.startswith("/products/") for p in paths), f"requests: {paths}")


def arguments(parser):
    parser.add_argument("--program", required=True)
    parser.add_argument("--child", required=True)
    parser.add_argument("--standin-port", type=int, required=True)
    parser.add_argument("--download-host", required=True)


def run(case, args):
    standin = Standin(args.standin_port)
    standin.reset()
    env = bed_environment(args.build)
    forget_installed_product(args.build, env)
    try:
        case(args, env, standin)
    finally:
        standin.reset()


if __name__ == "__main__":
    sys.exit(run_case(globals(), arguments, run))
