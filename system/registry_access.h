// Reading the registry: opening a key and taking its text values.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "base/win_handles.h"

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
