#!/usr/bin/env bash
# check-imports.sh OBJDUMP PROGRAM.exe...: fails when a program needs a DLL
# that Windows does not bring itself. We ship one file; a dependency linked
# against its import library instead of its static archive would make the
# program fail to start on a clean machine.
set -euo pipefail
objdump=$1; shift
allowed='^(advapi32|bcrypt|comctl32|comdlg32|crypt32|gdi32|kernel32|msvcrt|normaliz|ole32|oleaut32|shell32|shlwapi|user32|uxtheme|winmm|winspool\.drv|ws2_32|version|secur32|imm32|msimg32|usp10|rpcrt4)(\.dll)?$'
status=0
for program in "$@"; do
  while read -r dll; do
    if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$program needs $dll, which is not part of Windows"
      status=1
    fi
  done < <("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
done
[ $status -eq 0 ] && echo "only Windows' own DLLs: $*"
exit $status
