#!/usr/bin/env bash
# Sets everything up and runs every test: the bootstrap, the three builds
# (native with sanitizers, Windows x86_64 test build, Windows i686 shipped
# build), then the native tests and the Windows tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/bootstrap.sh
for preset in native win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >"build-$preset.configure.log" 2>&1 ||
    { cat "build-$preset.configure.log"; exit 1; }
  rm -f "build-$preset.configure.log"
  cmake --build --preset "$preset"
done

status=0
for preset in native win64; do
  echo "== test $preset"
  ctest --preset "$preset" || status=1
done
exit $status
