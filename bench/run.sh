#!/usr/bin/env bash
# Extraction throughput of our extractor against Info-ZIP's `unzip -o` on the
# same package (~1,000 files, ~200 MB), natively, in one run; prints the
# ratio. An optimised build without sanitizers goes to build/bench; the
# package is made there once and kept. Extra arguments go to extract_bench
# (--rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target extract_bench >/dev/null
exec "$build/bench/extract_bench" "$build/work" "$@"
