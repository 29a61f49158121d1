#!/usr/bin/env python3
"""What each part of a linked Windows program costs, from the linker's map.

    size_report.py PROGRAM.exe PROGRAM.map SKIN.zip STRIP [--skin-2x SKIN2X.zip] [--json]

Every input section the map lists is charged to the part its object came
from (libcurl, libzip, zlib, pugixml, the toolkit, the rest of our code, the
C++ run-time, the C run-time, import thunks, relocations); .rsrc is split
into the skin archive, the archive of its pictures at twice their size, and
the rest (icon, manifest). The program is measured stripped, as
it ships; sections the loader never maps (debugging) are not counted. Prints
one line per part, largest first, or the same as JSON.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# Output sections whose bytes are in the file (.bss has none).
FILE_SECTIONS = {".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls", ".rsrc",
                 ".pdata", ".xdata", ".reloc"}

PARTS = [
    (r"libcurl\.a", "libcurl"),
    (r"libzip\.a", "libzip"),
    (r"/libz\.a", "zlib"),
    (r"libpugixml\.a", "pugixml"),
    # The shipped build optimises our code at link time: the toolkit and the
    # rest of our code come out as one object and are charged together.
    (r"\.ltrans[0-9]*\.ltrans\.o$", "our code, toolkit included"),
    (r"libkorvane_toolkit[a-z0-9_]*\.a", "toolkit"),
    (r"libkorvane_[a-z0-9_]+\.a|\.cpp\.obj$", "our code"),
    (r"lib(stdc\+\+|supc\+\+|gcc|gcc_eh|winpthread|pthread)\.a|crtbegin|crtend", "C++ run-time"),
    (r"lib(mingw32|mingwex|msvcrt|moldname)\.a|crt2\.o|dllcrt|/crt[a-z0-9]*\.o", "C run-time"),
    (r"delay-load/|/lib[a-z0-9_]+\.a\(", "import thunks"),
]


def part_of(source):
    for pattern, name in PARTS:
        if re.search(pattern, source):
            return name
    return "other"


def charge(map_path):
    """{part: bytes} over the input sections of the file's sections."""
    costs = {}
    output = None
    pending = None  # an input section whose name filled its own line
    line_re = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            head = re.match(r"^(\.[A-Za-z_$.]+)\s", line) or re.match(r"^(\.[A-Za-z_$.]+)$", line)
            if head:
                output = head.group(1)
                continue
            if output not in FILE_SECTIONS or output == ".rsrc":
                continue
            if re.match(r"^ \.\S+$", line.rstrip("\n")):
                pending = line.strip()
                continue
            m = line_re.match(line.rstrip("\n"))
            if not m:
                pending = None
                continue
            name = m.group(1) or pending
            pending = None
            if name is None or not name.startswith("."):
                continue  # a symbol line, or fill
            size = int(m.group(3), 16)
            part = "relocations" if output == ".reloc" else part_of(m.group(4))
            costs[part] = costs.get(part, 0) + size
    return costs


def section_sizes(program):
    """{section: raw size in the file} of a stripped copy, and its length."""
    out = subprocess.run(["objdump", "-h", program], capture_output=True, text=True, check=True).stdout
    sizes = {}
    for m in re.finditer(r"^\s+\d+\s+(\S+)\s+([0-9a-f]+)\s", out, re.M):
        sizes[m.group(1)] = int(m.group(2), 16)
    return sizes


def main(argv):
    as_json = "--json" in argv
    args = [a for a in argv[1:] if a != "--json"]
    doubled = None
    if "--skin-2x" in args:
        at = args.index("--skin-2x")
        doubled = args[at + 1] if at + 1 < len(args) else None
        del args[at:at + 2]
    if len(args) != 4 or (doubled is None and "--skin-2x" in argv):
        sys.stderr.write(__doc__)
        return 2
    program, map_path, skin, strip = args
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "stripped.exe")
        subprocess.run([strip, "-o", stripped, program], check=True)
        total = os.path.getsize(stripped)
        sections = section_sizes(stripped)
    costs = charge(map_path)
    # What the link-time optimisation leaves out is ours all the same: one
    # row.
    if "our code, toolkit included" in costs and "our code" in costs:
        costs["our code, toolkit included"] += costs.pop("our code")
    skin_bytes = os.path.getsize(skin)
    rsrc = sections.get(".rsrc", 0)
    costs["skin"] = skin_bytes
    doubled_bytes = os.path.getsize(doubled) if doubled else 0
    if doubled:
        costs["skin pictures at 2x"] = doubled_bytes
    costs["icon, manifest"] = max(0, rsrc - skin_bytes - doubled_bytes)
    costs["headers, alignment"] = max(0, total - sum(costs.values()))
    parts = sorted(costs.items(), key=lambda item: -item[1])
    if as_json:
        json.dump({"stripped_bytes": total, "parts": dict(parts)}, sys.stdout, indent=1)
        sys.stdout.write("\n")
        return 0
    print(f"stripped program: {total} bytes ({total / 1048576:.2f} MB)")
    for name, size in parts:
        print(f"  {name:34s} {size:9d} bytes {100.0 * size / total:5.1f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
