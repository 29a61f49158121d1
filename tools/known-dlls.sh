# Sourced by tools/check-imports.sh and tests/dll_planting: which DLLs a
# program may load at start, and which it may load at all.

# Windows takes these from System32 whatever lies beside the program, on
# every Windows the installer supports (7 to 11): the KnownDLLs common to all
# of them, and ntdll, which is mapped before any search. combase, shcore and
# gdiplus are KnownDLLs only from Windows 8 or 10 on.
known_dlls=(
  advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt
  normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32
  shlwapi user32 wldap32 ws2_32
)

# Part of Windows but searched in the program's folder first: allowed only
# delay-loaded (cmake/DelayLoad.cmake), comctl32 also through the manifest.
other_windows_dlls=(
  bcrypt comctl32 crypt32 cryptnet dnsapi dwmapi iphlpapi msimg32 ncrypt oleacc
  secur32 urlmon userenv usp10 uxtheme version winhttp wininet winmm
  winspool.drv wintrust
)

# dll_in LIST NAME: NAME (any case, ".dll" or not) is in the array LIST.
dll_in() {
  local -n list=$1
  local name=${2,,}
  name=${name%.dll}
  local entry
  for entry in "${list[@]}"; do
    [ "$entry" = "$name" ] && return 0
  done
  return 1
}
