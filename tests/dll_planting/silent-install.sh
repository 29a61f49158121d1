#!/usr/bin/env bash
# silent-install.sh BUILD STANDIN_PORT PROGRAM FOLDER: one complete
# installation by KorvaneSetup.exe /S at PROGRAM from the stand-in, in its
# default scenarios, into FOLDER/target; fails when it does not install.
set -euo pipefail
build=$1 port=$2 program=$3 folder=$4

python3 - "$port" <<'PY'
import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(
    f"http://localhost:{sys.argv[1]}/_control/reset", data=b"", method="POST"), timeout=30).read()
PY
mkdir -p "$folder/target"
# Over no earlier release, whichever version the tests before left.
"$build/wine-run" reg delete 'HKLM\Software\Korvane' /f /reg:32 </dev/null >/dev/null 2>&1 || true
status=0
timeout 180 "$build/wine-run" "$program" /S "/LOG=Z:$(tr / '\\' <<<"$folder/install.log")" \
  "/D=Z:$(tr / '\\' <<<"$folder/target")" </dev/null >/dev/null 2>&1 || status=$?
if [ $status -ne 0 ]; then
  echo "KorvaneSetup /S ended with $status; its log:"
  tr -d '\r' <"$folder/install.log" || true
  exit 1
fi
