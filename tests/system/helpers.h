// Shared by the system tests: copies of the child program and what they
// recorded, processes a test starts, and registry state a test changes and
// puts back. Everything goes through the Win32 API, as the code under test.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/registry_access.h"

namespace systest {

// Copies the child program (built beside this test program) to `path`,
// creating the folders on the way.
void copyChild(const std::string& path);

// One start of a copy of the child, as it recorded it.
struct ChildRun {
  std::string commandLine;
  std::string folder;
};
// Every start recorded so far by the copy at `program`.
std::vector<ChildRun> runsOf(const std::string& program);

// While lingering, a started copy stays alive until it is ended or told to
// stop.
void setLingering(const std::string& program, bool linger);

// Polls `condition` until it holds (true) or `limit` has passed (false).
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(30));

// True while a process with the program file name `fileName` (any case) runs.
bool isRunning(const std::string& fileName);

// A copy of the child at `program`, started by a test with `arguments` after
// the command line and lingering; the constructor returns once it has recorded
// its start. Ended and waited for when the object goes, if still running.
class Child {
 public:
  // `attributes` may give the process a security descriptor of its own.
  explicit Child(const std::string& program, const std::string& arguments = "",
                 SECURITY_ATTRIBUTES* attributes = nullptr);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  HANDLE handle() const { return process_.get(); }
  // The exit code once the process has ended within `limit`, else STILL_ACTIVE.
  DWORD exitCode(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::string program_;
  ScopedHandle process_;
};

// A value as stored: its type and raw bytes.
struct StoredValue {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const StoredValue& other) const {
    return type == other.type && bytes == other.bytes;
  }
};
// REG_SZ as the registry holds it when written with its NUL counted.
StoredValue storedText(const std::string& text);

// `view` is 0, KEY_WOW64_32KEY or KEY_WOW64_64KEY.
std::optional<StoredValue> readValue(HKEY root, const std::string& path, const char* name,
                                     REGSAM view = 0);
bool keyExists(HKEY root, const std::string& path, REGSAM view = 0);
void makeKey(HKEY root, const std::string& path, REGSAM view = 0);
// Creates the key as needed. `name` null sets the default value.
void writeValue(HKEY root, const std::string& path, const char* name, const StoredValue& value,
                REGSAM view = 0);
void deleteValue(HKEY root, const std::string& path, const char* name, REGSAM view = 0);
// The key and everything below it.
void deleteKey(HKEY root, const std::string& path, REGSAM view = 0);

// A key's values as they were when the object was made, put back when it goes
// (the key removed again when it did not exist). Subkeys are not kept.
class SavedKey {
 public:
  SavedKey(HKEY root, std::string path, REGSAM view = 0);
  ~SavedKey();
  SavedKey(const SavedKey&) = delete;
  SavedKey& operator=(const SavedKey&) = delete;

 private:
  HKEY root_;
  std::string path_;
  REGSAM view_;
  bool existed_ = false;
  std::vector<std::pair<std::string, StoredValue>> values_;
};

}  // namespace systest
