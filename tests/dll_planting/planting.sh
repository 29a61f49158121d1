#!/usr/bin/env bash
# DLLs planted beside a program under Wine, with the override that makes
# Wine prefer a DLL beside the program to its own (name=n,b), as Windows
# does for every DLL that is not a KnownDLL. Each planted copy of PLANTED_DLL
# leaves NAME.loaded beside itself once loaded.
#
#   planting.sh guarded BUILD PLANTED_DLL PROGRAM DRIVER [ARGS...]
#     DRIVER runs one complete installation with the copy of PROGRAM at
#     @PROGRAM@ (in its scratch folder @FOLDER@) through BUILD/wine-run and
#     fails when the installation does. A first run finds every DLL the
#     program loads; a second, with a copy of each one that is not a KnownDLL
#     planted beside the program, must complete and leave no marker.
#
#   planting.sh unguarded BUILD PLANTED_DLL PROGRAM NAME...
#     PROGRAM, run once with the DLLs NAME planted beside it, loads every one
#     of them: the test sees a planted DLL when one is loaded.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
# shellcheck source=../../tools/known-dlls.sh
. "$tools/known-dlls.sh"

[ $# -ge 5 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
mode=$1 build=$(cd "$2" && pwd) planted=$3 program=$4
shift 4
exe=$(basename "$program")
runs=$build/tests/dll_planting/runs/${exe%.exe}

# Loaded by Wine for its own DLLs before the program's first instruction,
# whatever the program does; on Windows they come with the KnownDLLs or do
# not exist.
wine_startup=(combase kernelbase shcore ucrtbase version win32u zlib1)

# plant FOLDER NAME...: PROGRAM and copies of the planted DLL in FOLDER, and
# the overrides that make Wine look for those names beside the program.
plant() {
  local folder=$1 name overrides=()
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$program" "$folder/$exe"
  for name in "$@"; do
    cp "$planted" "$folder/$name"
    overrides+=("${name%.dll}")
  done
  # A planted DLL that is loaded may well crash the program: no debugger,
  # which would wait for somebody to close its window.
  export KORVANE_DLLOVERRIDES="winedbg.exe=d"
  [ $# -eq 0 ] || KORVANE_DLLOVERRIDES+=";$(IFS=,; echo "${overrides[*]}")=n,b"
}

# markers FOLDER: the planted DLLs that were loaded, lower case (a marker
# takes the name the DLL was loaded by).
markers() {
  find "$1" -maxdepth 1 -name '*.loaded' -printf '%f\n' | sed 's/\.loaded$//' | tr 'A-Z' 'a-z' | sort
}

# drive FOLDER: one complete installation by the driver, with the copy of
# PROGRAM in FOLDER.
drive() {
  local folder=$1 arg args=()
  for arg in "${driver[@]}"; do
    arg=${arg//@PROGRAM@/$folder/$exe}
    args+=("${arg//@FOLDER@/$folder}")
  done
  "${args[@]}"
}

# loaded LOG: every DLL the program's own process loaded, in any of its
# threads (Wine's loader trace, "pid:tid:trace:loaddll:...", of the program
# and of whatever else the driver ran), lower case.
loaded() {
  local pid
  pid=$(grep -a "Loaded L\".*\\\\\\\\$exe\" at" "$1" | head -n 1 | cut -d: -f1)
  [ -n "$pid" ] || { echo "no trace of $exe loading in $1" >&2; return 1; }
  grep -a "^$pid:[0-9a-f]*:trace:loaddll:.* Loaded L\"" "$1" |
    sed 's/.* Loaded L"\(.*\)" at .*/\1/; s/.*\\//' | tr 'A-Z' 'a-z' | sort -u
}

case $mode in
  unguarded)
    plant "$runs/unguarded" "$@"
    "$build/wine-run" "$runs/unguarded/$exe" </dev/null >"$runs/unguarded/run.log" 2>&1 || true
    missing=$(comm -23 <(printf '%s\n' "$@" | sort) <(markers "$runs/unguarded"))
    if [ -n "$missing" ]; then
      echo "$exe did not load the planted" $missing "(run: $runs/unguarded/run.log)"
      exit 1
    fi
    echo "$exe loaded the planted" "$@"
    ;;
  guarded)
    driver=("$@")
    rm -rf "$runs"
    mkdir -p "$runs/plain"
    plant "$runs/plain"
    KORVANE_LOADDLL_LOG=$runs/plain/loaddll.log drive "$runs/plain" ||
      { echo "the installation failed even without planted DLLs"; exit 1; }
    # What it loaded during the run, and every DLL it delay-loads (loaded or
    # not), less what Windows takes from System32 anyway.
    seen=$(loaded "$runs/plain/loaddll.log")
    delayed=$(python3 "$tools/pe-imports.py" "$program" | awk '$1 == "delay" { print tolower($2) }')
    names=()
    for name in $(printf '%s\n' $seen $delayed | sort -u); do
      [ "$name" = "${exe,,}" ] || dll_in known_dlls "$name" || dll_in wine_startup "$name" ||
        names+=("$name")
    done
    echo "planted beside $exe:" "${names[@]}"
    plant "$runs/planted" "${names[@]}"
    status=0
    KORVANE_LOADDLL_LOG=$runs/planted/loaddll.log drive "$runs/planted" ||
      { echo "the installation failed with the planted DLLs beside the program"; status=1; }
    found=$(markers "$runs/planted")
    if [ -n "$found" ]; then
      echo "$exe loaded planted copies of:" $found "(trace: $runs/planted/loaddll.log)"
      status=1
    fi
    [ $status -ne 0 ] || echo "no planted DLL loaded through a complete installation"
    exit $status
    ;;
  *)
    sed -n '2,16p' "$0" >&2
    exit 2
    ;;
esac
