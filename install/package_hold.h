// Keeps the downloaded package as it was downloaded until it is unpacked.
#pragma once

#include <string>

#include "base/win_handles.h"

// Holds `path` open for reading, sharing it for reading only: while held, no
// other process can write, replace, rename or delete the file, yet the
// extraction can still open and read it. We run elevated and the package
// waits in the user's temporary folder, where any of the user's programs
// could otherwise swap it for another archive.
class PackageHold {
 public:
  explicit PackageHold(const std::string& path);
  // False when the file could not be opened (missing, or already opened for
  // writing by someone else).
  bool held() const { return static_cast<bool>(file_); }
  // Lets go, so that the file can be deleted.
  void release() { file_.reset(); }

 private:
  ScopedHandle file_;
};
