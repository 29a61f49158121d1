// A file of the run in the user's temporary folder, held from its creation
// until it is deleted: the downloaded package, and the copies of its
// programs whose signatures are checked. Any of the user's programs can
// write there, while we run elevated and will start what the package holds:
// nobody else may write, rename, replace or delete such a file meanwhile,
// and nothing already at its name (a file, a link planted there) is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/win_handles.h"

class HeldFile {
 public:
  // `path` is UTF-8.
  explicit HeldFile(std::string path) : path_(std::move(path)) {}
  ~HeldFile() { discard(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  const std::string& path() const { return path_; }

  // Creates the file new (never over or through anything at its name),
  // shared for reading only. False when it cannot be, or was made already.
  bool create();
  // Holds the existing file `path` instead (a package the user gave), for
  // reading and shared for reading only, so that nobody changes it while it
  // is checked and unpacked; it is never written or deleted. False, with
  // the system's error left, when it cannot be opened or is no file.
  bool holdGiven(std::string path);
  // Holds the file an earlier run left at the path, to append to it: a
  // plain file only, never through a link. Its size goes to `size`.
  bool holdKept(int64_t& size);
  // Lets go of the file without deleting it.
  void letGo() {
    file_.reset();
    given_ = false;
  }
  // Deletes what an earlier run left at the path, not held: a file, or a
  // link itself (never what it leads to). True when nothing is left there.
  bool removeLeft();
  bool created() const { return static_cast<bool>(file_); }
  // Appends; false on any failure or before create().
  bool write(const char* data, size_t size);
  // Empties the file, which is written from its start again; false before
  // create() or when it cannot be.
  bool rewind();
  // Writes at `offset`, and appends from there on; false as write().
  bool writeAt(uint64_t offset, const char* data, size_t size);
  // Makes the file `size` bytes long, sparse where the volume can: an update
  // by ranges fills in only parts of it, and the rest need not be written.
  bool makeSized(uint64_t size);
  // The open file, for reading the archive through it.
  HANDLE handle() const { return file_.get(); }
  // Deletes the file through the handle that made it, then lets go; the
  // name is free again. Nothing happens when it was never created.
  void discard();

 private:
  std::string path_;
  ScopedHandle file_;
  bool given_ = false;  // the user's file: let go, never deleted
};
