// A program's copy that nobody but administrators can change: the
// uninstaller's, which runs elevated from a copy of itself (its own file
// cannot be deleted while it runs), and which no other program may replace
// between its making and its start. Windows only; paths are UTF-8.
#pragma once

#include <windows.h>

#include <string>

#include "base/win_handles.h"

class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  // Makes `folder` new (one already there, whatever it is, is refused), open
  // to Administrators and SYSTEM only, writes the copy of `source` there as
  // `name` through a handle made new, and holds it: read and delete access,
  // shared for reading only, so that nobody can write, rename, replace or
  // delete it. With `deleteOnClose` the file goes when its last handle
  // closes, ours or one handed down. False, with nothing left behind, when
  // any of it fails or the file held is not the one written.
  bool make(const std::string& source, const std::string& folder, const std::string& name, bool deleteOnClose);

  const std::string& path() const { return path_; }
  // The handle that holds the copy; inheritable, to be handed down.
  HANDLE held() const { return held_.get(); }
  explicit operator bool() const { return static_cast<bool>(held_); }

 private:
  bool writeCopy(const std::wstring& source, const std::wstring& target, BY_HANDLE_FILE_INFORMATION& written);

  std::string path_;
  ScopedHandle held_;
};

// Removes what copies of earlier runs left in `folder` (the uninstaller's
// folder under ProgramData, where only administrators write): each folder
// of a copy with its file. Links are removed themselves, never followed;
// what is in use stays; files directly in `folder` (the kept uninstaller)
// stay.
void removeLeftCopies(const std::string& folder);

// Removes what older uninstallers left in the user's temporary folder
// `temp`: files named `prefix`..., and the file `name` in folders named so
// with the folder once empty. Each is opened without following a link (a
// link there goes itself) and deleted through its handle; a folder is held
// while its one file is opened inside it, never walked and never looked up
// again by its name.
void removeCopiesLeftInTemp(const std::string& temp, const std::string& prefix, const std::string& name);
