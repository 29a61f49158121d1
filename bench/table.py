#!/usr/bin/env python3
"""The one table of bench/run.sh: every figure beside the peer measured in the
same run, their ratio and the goal.

    table.py RESULTS_FOLDER OUT.json

RESULTS_FOLDER holds one file per measurement, FIGURE.txt, with the result
lines of timing.h ("result NAME VALUE"; a name given more than once, by
several rounds, counts as their median), and size.json from size_report.py.
A figure whose files are missing is shown as not measured. Prints the table
and writes the same as JSON.
"""
import json
import os
import statistics
import sys

MB = 1 << 20


def read_results(folder):
    results = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".txt"):
            continue
        values = {}
        with open(os.path.join(folder, name), errors="replace") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[0] == "result":
                    values.setdefault(parts[1], []).append(float(parts[2]))
        results[name[:-4]] = {key: statistics.median_high(v) for key, v in values.items()}
    size = os.path.join(folder, "size.json")
    if os.path.exists(size):
        with open(size) as f:
            results["size"] = json.load(f)
    return results


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, peer, ratio, goal, met, note=""):
        self.rows.append({"figure": figure, "value": value, "peer": peer, "ratio": ratio, "goal": goal,
                          "met": met, "note": note})

    def missing(self, figure, goal):
        self.add(figure, "not measured", "", "", goal, None)


def rate(bytes_, seconds):
    return f"{seconds:.3f} s ({bytes_ / MB / seconds:.0f} MB/s)"


def build(r):
    t = Table()
    setup = r.get("setup", {})

    # Download.
    d, tool, native = r.get("download_ours", {}), r.get("download_curl_tool", {}), r.get("download_native", {})
    if "download.seconds" in d and "curl.seconds" in tool and "curl.seconds" in native:
        size = d["download.bytes"]
        ours = d["download.seconds"]
        head = f"Package download, {size / MB:.0f} MB over https (ours: downloadFile under Wine)"
        ratio = tool["curl.seconds"] / ours
        t.add(head, rate(size, ours), "curl tool, same libcurl, under Wine: " + rate(size, tool["curl.seconds"]),
              f"{ratio:.2f} x", ">= 1.5 x", ratio >= 1.5)
        ratio = native["curl.seconds"] / ours
        t.add("", "", "native curl, to a file (ceiling): " + rate(size, native["curl.seconds"]), f"{ratio:.2f} x",
              ">= 0.9 x", ratio >= 0.9)
        server = native.get("server.seconds", native["curl.seconds"])
        fastest = server < min(ours, tool["curl.seconds"])
        t.add("  server check: native curl faster than both Windows clients", "yes" if fastest else "NO",
              "nginx on loopback, native curl to /dev/null: " + rate(size, server), "", "yes", fastest)
    else:
        t.missing("Package download over https", ">= 1.5 x curl tool; >= 0.9 x native curl")

    # Download through a broken line.
    whole, cut = r.get("resume_whole", {}), r.get("resume_cut", {})
    if "download.seconds" in whole and "download.seconds" in cut:
        size = whole["download.bytes"]
        ratio = cut["download.seconds"] / whole["download.seconds"]
        t.add(f"Package download cut five times, {size / MB:.0f} MB (downloadFile under Wine, from the stand-in)",
              rate(size, cut["download.seconds"]), "the same download uncut: " + rate(size, whole["download.seconds"]),
              f"{ratio:.2f} x", "", None, "the 1 s waits between tries left out")
        share = cut["download.bytes"] / size
        t.add("  bytes received over the package's size", f"{share:.3f}", "", "", "<= 1.05", share <= 1.05)
    else:
        t.missing("Package download cut five times", "bytes received <= 1.05 x the package")

    # Extraction.
    native_x, wine_x = r.get("extract_native", {}), r.get("extract_wine", {})
    if "extract.ours" in native_x and "extract.unzip" in native_x:
        files, size = native_x["extract.files"], native_x["extract.bytes"]
        unzip = native_x["extract.unzip"]
        ratio = unzip / native_x["extract.ours"]
        t.add(f"Extraction, {files:.0f} files, {size / MB:.0f} MB (ZipExtractor natively)",
              rate(size, native_x["extract.ours"]), "unzip natively: " + rate(size, unzip), f"{ratio:.2f} x",
              ">= 2 x", ratio >= 2)
        if "extract.ours" in wine_x:
            ratio = unzip / wine_x["extract.ours"]
            note = ""
            if "extract.plain_writes" in wine_x and "extract.plain_writes" in native_x:
                note = (f"writing the same files with plain stdio, no decompression: natively "
                        f"{native_x['extract.plain_writes']:.3f} s, under Wine {wine_x['extract.plain_writes']:.3f} s "
                        f"({wine_x['extract.plain_writes'] / native_x['extract.plain_writes']:.1f} x); ZipExtractor "
                        f"under Wine / natively: {wine_x['extract.ours'] / native_x['extract.ours']:.1f} x")
            t.add("  ZipExtractor, Windows build under Wine", rate(size, wine_x["extract.ours"]),
                  "unzip natively (no Windows unzip here)", f"{ratio:.2f} x", ">= 1 x", ratio >= 1, note)
        else:
            t.missing("  ZipExtractor, Windows build under Wine", ">= 1 x")
    else:
        t.missing("Extraction", ">= 2 x unzip natively; >= 1 x under Wine")

    # First paint.
    if "paint.0" in setup and "paint.1" in setup:
        ratio = setup["paint.0"] / setup["paint.1"]
        note = ""
        if "paint.2" in setup:
            note = (f"the bare window loading all the installer's DLLs first: {setup['paint.2'] * 1000:.0f} ms "
                    f"({setup['paint.2'] / setup['paint.1']:.2f} x the bare window)")
        if "paint.3" in setup:
            note += (f"; and initialising COM as the installer does: {setup['paint.3'] * 1000:.0f} ms "
                     f"({setup['paint.3'] / setup['paint.1']:.2f} x)")
        opening = r.get("handover", {})
        if "handover.window_open" in opening:
            note += (f"; in a program of ours with the same window, making it and painting it once takes "
                     f"{opening['handover.window_open'] * 1000:.0f} ms "
                     f"({opening['handover.window_open_cpu'] * 1000:.0f} ms CPU)")
        t.add("Time to first paint (KorvaneSetup.exe under Wine)", f"{setup['paint.0'] * 1000:.0f} ms",
              f"bare Win32 window, same toolchain: {setup['paint.1'] * 1000:.0f} ms", f"{ratio:.2f} x",
              "<= 1.15 x", ratio <= 1.15, note)
    else:
        t.missing("Time to first paint", "<= 1.15 x")

    # Report hand-over.
    h, hd, hp = r.get("handover", {}), r.get("handover_download", {}), r.get("handover_peer", {})
    if "handover.messages" in h and "download.cpu" in hd:
        messages = h["handover.messages"]
        t.add(f"Report hand-over, {hd['download.bytes'] / MB:.0f} MB installation at "
              f"{hd.get('paced.mb_per_s', 0):.0f} MB/s: messages posted",
              f"{messages:.0f}", "", "", "< 100", messages < 100)
    else:
        t.missing("Report hand-over", "< 100 messages")
    if h.get("handover.reports") and hp.get("peer.reports"):
        ours = h["handover.reports_cpu"] / h["handover.reports"]
        peer = hp["peer.reports_cpu"] / hp["peer.reports"]
        ratio = ours / peer if peer > 0 else float("inf")
        note = (f"{h['handover.reports']:.0f} reports applied before the last stage, in all ours "
                f"{h['handover.reports_cpu'] * 1000:.0f} ms, the peer's {hp['peer.reports_cpu'] * 1000:.0f} ms "
                f"(Wine counts a thread's CPU in 10 ms ticks); "
                f"one whole repaint of the window costs its thread {h.get('handover.repaint_cpu', 0) * 1000:.1f} ms")
        if "download.cpu" in hd:
            note += f"; the download's own CPU: {hd['download.cpu'] * 1000:.0f} ms"
        t.add("  UI thread CPU per report shown", f"{ours * 1000:.2f} ms",
              f"bare window, common-controls bar and text, the same reports: {peer * 1000:.2f} ms",
              f"{ratio:.2f} x", "<= 1.5 x", ratio <= 1.5, note)
    else:
        t.missing("  UI thread CPU per report shown", "<= 1.5 x the bare window")

    # Installation overhead.
    i = r.get("install", {})
    if "install.overhead" in i:
        pauses = i.get("install.fixed_pauses", 0)
        rest = i["install.overhead"] - pauses
        parts = ", ".join(f"{name.replace('_', ' ')} {i['install.' + name] * 1000:.0f} ms"
                          for name in ("address", "after_download", "extraction", "links", "registration",
                                       "end_report") if "install." + name in i)
        steps = r.get("install_parts", {})
        if steps:
            parts += ("; after the download, one by one: " +
                      ", ".join(f"{name.replace('_', ' ')} {steps['parts.' + name] * 1000:.0f} ms"
                                for name in ("processes", "package_check", "signature", "cleanup")
                                if "parts." + name in steps))
        size = r.get("install_size", {}).get("package.mb", 0)
        t.add(f"Whole install overhead, {size:.0f} MB package (everything but the download and the fixed pauses)",
              f"{rest:.3f} s", f"download: {i['install.download']:.3f} s", f"{rest / i['install.download'] * 100:.0f} %",
              "<= 0.5 s", rest <= 0.5, "overhead with the pauses: " + parts)
        t.add("  the installation's fixed pauses (after the download, after the uninstall entry)",
              f"{pauses:.3f} s", "", "", "by design", None)
    else:
        t.missing("Whole install overhead", "<= 0.5 s beside the fixed pauses")

    # A download stopped at half and run again.
    rs = r.get("resume", {})
    if "resume.bytes" in rs and rs.get("resume.package_bytes"):
        share = rs["resume.bytes"] / rs["resume.package_bytes"]
        t.add("First download stopped at half, then run again: package bytes over both runs",
              f"{rs['resume.bytes'] / MB:.1f} MB", f"the package: {rs['resume.package_bytes'] / MB:.1f} MB",
              f"{share:.3f} x", "<= 1.05 x", share <= 1.05)
    else:
        t.missing("First download stopped at half, then run again", "<= 1.05 x the package")

    # An update by ranges, beside the whole download of it.
    up = r.get("update", {})
    if "update.ranges.bytes" in up and "update.whole.seconds" in up and "update.changed_bytes" in up:
        allowed = 1.1 * up["update.changed_bytes"] + 256 * 1024
        t.add(f"Update of a {up['update.package_bytes'] / MB:.0f} MB product, {up['update.changed_files']:.0f} of "
              f"{up['update.files']:.0f} files ({up['update.changed_bytes'] / up['update.package_bytes'] * 100:.0f} %) "
              "changed: package bytes fetched by ranges",
              f"{up['update.ranges.bytes'] / MB:.2f} MB",
              f"the changed entries: {up['update.changed_bytes'] / MB:.2f} MB",
              f"{up['update.ranges.bytes'] / up['update.changed_bytes']:.3f} x", "<= 1.1 x + 256 KB",
              up["update.ranges.bytes"] <= allowed)
        t.add("  its time, beside the whole download of the same update",
              f"{up['update.ranges.seconds']:.3f} s", f"whole: {up['update.whole.seconds']:.3f} s "
              f"({up['update.whole.bytes'] / MB:.0f} MB)",
              f"{up['update.ranges.seconds'] / up['update.whole.seconds']:.2f} x", "", None)
    else:
        t.missing("Update by ranges", "<= 1.1 x the changed entries + 256 KB")

    # The clean-up of an update.
    u = r.get("update_cleanup", {})
    if "update.backup" in u and "update.delete_only" in u:
        ratio = u["update.backup"] / u["update.delete_only"]
        t.add(f"Update clean-up, {u['update.files']:.0f} files: set aside into a backup, then the backup deleted",
              f"{u['update.backup']:.3f} s", f"the files deleted at once: {u['update.delete_only']:.3f} s",
              f"{ratio:.2f} x", "<= 1.2 x", ratio <= 1.2)
    else:
        t.missing("Update clean-up with a backup", "<= 1.2 x the delete-only clean-up")

    # Peak memory.
    memory = sorted((v["package.mb"], v["memory.install"]) for k, v in r.items()
                    if k.startswith("memory_") and "memory.install" in v)
    if memory:
        peaks = [peak for _, peak in memory]
        spread = (max(peaks) - min(peaks)) / MB
        bare = setup.get("memory.idle.1")
        peer = f"bare window under Wine, idle: {bare / MB:.1f} MB" if bare else "Wine baseline not measured"
        for n, (mb, peak) in enumerate(memory):
            t.add("Peak working set of KorvaneSetup.exe, installing" if n == 0 else "",
                  f"{mb:.0f} MB package: {peak / MB:.1f} MB", peer if n == 0 else "",
                  f"{peak / (mb * MB):.2f} x package", "< 40 MB", peak < 40 * MB)
        t.add("  independent of the package size", f"spread {spread:.1f} MB", "", "", "< 2 MB", spread < 2)
    else:
        t.missing("Peak working set", "< 40 MB")

    # Size.
    size = r.get("size")
    if size:
        total = size["stripped_bytes"]
        t.add("Size of the shipped program (i686, stripped, with the skin)", f"{total} bytes ({total / MB:.2f} MB)", "", "",
              "<= 1.0 MB", total <= MB,
              "; ".join(f"{name} {value / 1024:.0f} KB" for name, value in size["parts"].items()))
    else:
        t.missing("Size of the shipped program", "<= 1.0 MB")
    return t


def render(table):
    columns = ["figure", "value", "peer", "ratio", "goal", "met"]
    titles = ["Figure", "Ours", "Peer (same run)", "Ratio", "Goal", "Met"]
    cells = [[("" if row[c] is None else ("yes" if row[c] is True else "NO" if row[c] is False else str(row[c])))
              for c in columns] for row in table.rows]
    widths = [max(len(titles[i]), *(len(c[i]) for c in cells)) for i in range(len(columns))]
    line = lambda values: "| " + " | ".join(v.ljust(widths[i]) for i, v in enumerate(values)) + " |"
    out = [line(titles), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(c) for c in cells]
    notes = [f"- {row['figure'].strip() or 'above'}: {row['note']}" for row in table.rows if row["note"]]
    return "\n".join(out + ([""] + notes if notes else []))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    results = read_results(argv[1])
    table = build(results)
    print(render(table))
    with open(argv[2], "w") as f:
        json.dump({"rows": table.rows, "measurements": results}, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
