#!/usr/bin/env bash
# Sets everything up and runs every test: the bootstrap, the three builds
# (native with sanitizers, Windows x86_64 test build, Windows i686 shipped
# build), the check that the shipped build is reproducible, then the native
# tests and the Windows tests under Wine, and a smoke run of the benchmarks.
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

# The shipped program is reproducible: the same sources built again in a
# fresh tree under another path give the same bytes.
echo "== reproducible build (win32)"
repro=build/win32-repro
rm -rf "$repro"
cmake --preset win32 -B "$repro" >"$repro.configure.log" 2>&1 ||
  { cat "$repro.configure.log"; exit 1; }
rm -f "$repro.configure.log"
cmake --build "$repro" --target KorvaneSetup >"$repro.build.log" 2>&1 ||
  { tail -40 "$repro.build.log"; exit 1; }
rm -f "$repro.build.log"
status=0
if cmp build/win32/app/KorvaneSetup.exe "$repro/app/KorvaneSetup.exe"; then
  echo "KorvaneSetup.exe (i686): the same bytes from $repro"
else
  echo "KorvaneSetup.exe (i686) differs between build/win32 and $repro: the build is not reproducible"
  status=1
fi

for preset in native win64; do
  echo "== test $preset"
  ctest --preset "$preset" || status=1
done

# The benchmarks still run (one round, small sizes); their figures are not
# judged here.
echo "== benchmarks, smoke run"
bench/run.sh --quick || status=1
exit $status
