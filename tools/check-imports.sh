#!/usr/bin/env bash
# check-imports.sh PROGRAM.exe...: lists what each program loads at start and
# what it delay-loads, and fails when a program
#  - needs a DLL that Windows does not bring itself (we ship one file: a
#    dependency linked against its import library instead of its static
#    archive would make the program fail to start on a clean machine), or
#  - loads at start a DLL that is not a KnownDLL: Windows looks for those in
#    the program's folder first, and the installer runs elevated from a
#    Downloads folder. Such DLLs must be delay-loaded
#    (korvane_restrict_dll_imports in cmake/DelayLoad.cmake); comctl32 may
#    load at start when the program's manifest asks for Common Controls 6.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=known-dlls.sh
. "$here/known-dlls.sh"

status=0
fail() {
  echo "  $*"
  status=1
}

for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "$program: missing; build it first (the i686 KorvaneSetup.exe: cmake --preset win32 &&"
    echo "  cmake --build --preset win32, which tools/test.sh runs before the tests)"
    status=1
    continue
  fi
  imports=$(python3 "$here/pe-imports.py" "$program")
  at_start=$(awk '$1 == "import" { print tolower($2) }' <<<"$imports" | sort -u)
  delayed=$(awk '$1 == "delay" { print tolower($2) }' <<<"$imports" | sort -u)
  echo "$program"
  echo "  loaded at start:" $at_start
  echo "  delay-loaded:   " ${delayed:-none}
  for dll in $at_start; do
    if dll_in known_dlls "$dll"; then
      continue
    elif [ "$dll" = comctl32.dll ] && grep -aq 'Microsoft.Windows.Common-Controls' "$program"; then
      continue  # taken from the side-by-side assembly the manifest names
    elif dll_in other_windows_dlls "$dll"; then
      fail "$dll loads at start and may come from the program's folder: delay-load it"
    else
      fail "$dll is not part of Windows"
    fi
  done
  for dll in $delayed; do
    dll_in known_dlls "$dll" || dll_in other_windows_dlls "$dll" || fail "$dll is not part of Windows"
  done
done
exit $status
