#!/usr/bin/env bash
# install-run.sh BUILD STANDIN_PORT PROGRAM FOLDER: one complete installation
# by the console driver (tools/install-run) at PROGRAM from the stand-in, in
# its default scenarios, into FOLDER/target; fails when it does not install.
set -euo pipefail
build=$1 port=$2 program=$3 folder=$4

python3 - "$port" <<'PY'
import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(
    f"http://localhost:{sys.argv[1]}/_control/reset", data=b"", method="POST"), timeout=30).read()
PY
mkdir -p "$folder/target"
status=0
timeout 180 "$build/wine-run" "$program" "Z:$(tr / '\\' <<<"$folder/target")" \
  </dev/null >"$folder/install.out" 2>"$folder/install.err" || status=$?
tr -d '\r' <"$folder/install.out"
if [ $status -ne 0 ]; then
  echo "korvane-install ended with $status (its diagnostics: $folder/install.err)"
  exit 1
fi
