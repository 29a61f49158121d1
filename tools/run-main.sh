#!/usr/bin/env bash
# Sets everything up and runs the main job against the local release-service
# stand-in: a complete installation by the Windows test build under Wine, into
# "C:\Program Files (x86)\Korvane" of the test prefix, printing every stage and
# download position, then the registry values and links it made. (Until the
# wizard window exists, the console driver korvane-install runs the job.)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/bootstrap.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target korvane-install fakebrowser

build=build/win64
standin_dir=$(sed -n 's/^KORVANE_STANDIN_DIR:PATH=//p' $build/CMakeCache.txt)
port() { sed -n "s/^KORVANE_STANDIN_$1_PORT:STRING=//p" $build/CMakeCache.txt; }

cleanup() {
  tools/standin/standin-ctl stop "$standin_dir" >/dev/null 2>&1 || true
  tools/wine/winebed.sh stop "$build" || true
}
trap cleanup EXIT

tools/standin/standin-ctl start "$standin_dir" --http-port "$(port HTTP)" \
  --https-port "$(port HTTPS)" --wronghost-port "$(port WRONGHOST)"
# Pace the package so the positions can be followed.
python3 - "$(port HTTP)" <<'PY'
import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(
    f"http://localhost:{sys.argv[1]}/_control/scenario",
    data=b"package=slow&piece=65536&delay_ms=40", method="POST"), timeout=10).read()
PY
# libcurl's transfer diagnostics go to standard error; keep them apart.
$build/wine-run $build/tools/install-run/korvane-install.exe 'C:\Program Files (x86)' \
  2>"$build/korvane-install.stderr.log" | tr -d '\r'
echo "(libcurl's diagnostics: $build/korvane-install.stderr.log)"
