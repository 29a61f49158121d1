// The one owner of each libzip handle, for every part that reads or writes
// archives (the extraction, the toolkit's skin, the tests' fixtures): an
// archive is discarded, never written back, unless its writer closes it
// itself. Its users include no libzip header for it: zip_owners.cpp, in the
// library korvane::zip_owners, is where libzip frees them.
#pragma once

#include "base/scoped.h"

struct zip;
struct zip_source;
struct zip_file;

struct ZipTraits {
  using Handle = zip*;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept;  // zip_discard
};
struct ZipSourceTraits {
  using Handle = zip_source*;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept;  // zip_source_free
};
struct ZipFileTraits {
  using Handle = zip_file*;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept;  // zip_fclose
};

using ScopedZip = Scoped<ZipTraits>;
using ScopedZipSource = Scoped<ZipSourceTraits>;
using ScopedZipFile = Scoped<ZipFileTraits>;
