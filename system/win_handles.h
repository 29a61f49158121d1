// Owners for the Windows handles of system integration (see base/scoped.h),
// and the two registry helpers built on them.
// Closing keeps the caller's GetLastError(): a caller that gives up after a
// failed call still reads that call's error, not the close's.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <shtypes.h>

#include <cstring>
#include <string>

#include "base/scoped_win.h"


// Kernel handles: processes, threads, tokens, snapshots. Some calls fail with
// NULL, others (CreateToolhelp32Snapshot) with INVALID_HANDLE_VALUE; neither is
// ever closed.
struct HandleTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { CloseHandle(handle); });
  }
};
using ScopedHandle = Scoped<HandleTraits>;

// A FindFirstFile enumeration: INVALID_HANDLE_VALUE when it could not start,
// ended with FindClose, not CloseHandle.
struct FindTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool isValid(Handle handle) noexcept { return handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { FindClose(handle); });
  }
};
using ScopedFind = Scoped<FindTraits>;

// Registry keys opened or created by us (never a predefined root key).
using ScopedKey = Scoped<NullableTraits<HKEY, RegCloseKey>>;
// An item list handed out by the shell.
using ScopedPidl = Scoped<NullableTraits<PIDLIST_ABSOLUTE, CoTaskMemFree>>;

// One reference to a COM interface, released once.
template <typename Interface>
struct ComTraits {
  using Handle = Interface*;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle pointer) noexcept { return pointer != nullptr; }
  static void close(Handle pointer) noexcept {
    closeKeepingError([pointer] { pointer->Release(); });
  }
};
template <typename Interface>
using ScopedCom = Scoped<ComTraits<Interface>>;

// `path` below `parent` with `access`; empty when it cannot be opened. A null
// or empty path opens a second handle to `parent` itself.
inline ScopedKey openKey(HKEY parent, const char* path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, path, 0, access, &key) != ERROR_SUCCESS) return {};
  return ScopedKey(key);
}

// Registry data as text: up to its first NUL and never beyond the `size`
// bytes the query returned, since stored texts need not be terminated.
inline std::string registryText(const char* data, DWORD size) {
  const void* nul = std::memchr(data, '\0', size);
  return std::string(data, nul != nullptr ? static_cast<const char*>(nul) : data + size);
}
