/*
 * Gives the system tests copies of a child program to run and registry keys to change. A copy is
 * known by its path: its log and its linger marker lie beside it under the same stem, and through
 * these files a test and a running copy communicate. Child joins the steps in a fixed order: copy,
 * set the marker, start, wait for the record. The registry functions open and close a key within
 * each call, and SavedKey builds on them to record a key's values and write them back.
 */
#include "tests/system/helpers.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/ascii.h"
#include "tests/support/scratch.h"

namespace systest {
namespace {

// Goes by the test program's own path, so the working folder does not matter.
std::string childProgram() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return (std::filesystem::path(path).parent_path() / "system_test_child.exe").string();
}

// Turns "browserA.exe" into "browserA.log". The result must match the names the child derives from
// its own path.
std::string besideProgram(const std::string& program, const char* extension) {
  return std::filesystem::path(program).replace_extension(extension).string();
}

// Opens the key if it exists and otherwise creates it with any missing parents. A failure fails
// the test and gives an empty handle, so callers check it before use.
ScopedKey createKey(HKEY root, const std::string& path, REGSAM access) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      access, nullptr, &created, nullptr);
  EXPECT_EQ(result, ERROR_SUCCESS) << "cannot create " << path;
  return result == ERROR_SUCCESS ? ScopedKey(created) : ScopedKey();
}

// Stores exactly the bytes held and adds no NUL, so a test can write unterminated text.
bool setValue(HKEY key, const char* name, const StoredValue& value) {
  return RegSetValueExA(key, name, 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                        static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
}

}  // namespace

void copyChild(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Replaces an existing file, but Windows does not let a running program be overwritten: an
  // earlier copy at this path must have ended. A failed assertion leaves only this function, and
  // the caller carries on.
  ASSERT_TRUE(CopyFileA(childProgram().c_str(), path.c_str(), FALSE)) << path;
}

std::vector<ChildRun> runsOf(const std::string& program) {
  std::istringstream log(readFile(besideProgram(program, ".log")));
  std::vector<ChildRun> runs;
  // Each start writes two lines, so they are read in pairs; a command line whose folder is not
  // there yet is left out.
  ChildRun run;
  while (std::getline(log, run.commandLine) && std::getline(log, run.folder)) runs.push_back(run);
  return runs;
}

void setLingering(const std::string& program, bool linger) {
  const std::string marker = besideProgram(program, ".linger");
  if (linger) {
    // The child looks only at whether the file exists, not at its content.
    std::ofstream(marker).put('1');
  } else {
    DeleteFileA(marker.c_str());
  }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool isRunning(const std::string& fileName) {
  const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32 entry = {};
  // Process32First fails unless the size is filled in.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    if (equalsIgnoreCase(entry.szExeFile, fileName)) return true;
  }
  return false;
}

Child::Child(const std::string& program, const std::string& arguments,
             SECURITY_ATTRIBUTES* attributes)
    : program_(program) {
  copyChild(program_);
  // Must come before the start, or the child would find no marker and exit at once.
  setLingering(program_, true);
  // The log outlives the copy that wrote it, so old records are counted first: with two there
  // already, the wait below ends at the third.
  const size_t before = runsOf(program_).size();
  std::string commandLine = "\"" + program_ + "\"" + (arguments.empty() ? "" : " " + arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, commandLine.data(), attributes, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    ADD_FAILURE() << "cannot start " << program_ << ": error " << GetLastError();
    // process_ stays empty, which started() reports and exitCode() and the destructor allow for.
    return;
  }
  process_.reset(started.hProcess);
  // Held only so that the handle is closed when the constructor ends.
  const ScopedHandle thread(started.hThread);
  // Its record shows it is up, with its name in the process table.
  EXPECT_TRUE(waitFor([&] { return runsOf(program_).size() > before; })) << program_;
}

Child::~Child() {
  setLingering(program_, false);
  if (process_ && exitCode(std::chrono::milliseconds(0)) == STILL_ACTIVE) {
    TerminateProcess(process_.get(), 0);
  }
  // TerminateProcess returns before the process is gone; the wait lets the file be deleted or
  // overwritten afterwards.
  if (process_) WaitForSingleObject(process_.get(), 10000);
}

DWORD Child::exitCode(std::chrono::milliseconds limit) const {
  if (!process_) return STILL_ACTIVE;
  WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count()));
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

StoredValue storedText(const std::string& text) {
  // Takes in the NUL behind the text: "ab" is stored as three bytes.
  return {REG_SZ, std::string(text.c_str(), text.size() + 1)};
}

std::optional<StoredValue> readValue(HKEY root, const std::string& path, const char* name,
                                     REGSAM view) {
  const ScopedKey key = openKey(root, path.c_str(), KEY_QUERY_VALUE | view);
  if (!key) return std::nullopt;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // Asks for the type and size only; the second call fetches the bytes.
  if (RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  StoredValue value{type, std::string(size, '\0')};
  if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.bytes.data()),
                       &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  return value;
}

bool keyExists(HKEY root, const std::string& path, REGSAM view) {
  return static_cast<bool>(openKey(root, path.c_str(), KEY_QUERY_VALUE | view));
}

void makeKey(HKEY root, const std::string& path, REGSAM view) {
  createKey(root, path, KEY_QUERY_VALUE | view);
}

void writeValue(HKEY root, const std::string& path, const char* name, const StoredValue& value,
                REGSAM view) {
  const ScopedKey key = createKey(root, path, KEY_SET_VALUE | view);
  EXPECT_TRUE(key && setValue(key.get(), name, value))
      << path << " " << (name != nullptr ? name : "(default)");
}

void deleteValue(HKEY root, const std::string& path, const char* name, REGSAM view) {
  if (const ScopedKey key = openKey(root, path.c_str(), KEY_SET_VALUE | view)) {
    RegDeleteValueA(key.get(), name);
  }
}

// For "A\B\C" it opens "A\B" and deletes "C" with its subkeys; a name without a backslash is
// deleted directly below the root. A key that does not exist is passed over silently.
void deleteKey(HKEY root, const std::string& path, REGSAM view) {
  const size_t cut = path.rfind('\\');
  const std::string parentPath = cut == std::string::npos ? std::string() : path.substr(0, cut);
  const std::string name = path.substr(cut == std::string::npos ? 0 : cut + 1);
  if (const ScopedKey parent = openKey(root, parentPath.c_str(), KEY_ALL_ACCESS | view)) {
    RegDeleteTreeA(parent.get(), name.c_str());
  }
}

SavedKey::SavedKey(HKEY root, std::string path, REGSAM view)
    : root_(root), path_(std::move(path)), view_(view) {
  const ScopedKey key = openKey(root_, path_.c_str(), KEY_READ | view_);
  existed_ = static_cast<bool>(key);
  if (!key) return;
  char name[16384];
  for (DWORD index = 0;; ++index) {
    // Holds the buffer's size going in and the name's length coming out, so it is set again for
    // each value.
    DWORD nameLength = sizeof(name);
    if (RegEnumValueA(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    if (auto value = readValue(root_, path_, name, view_)) values_.emplace_back(name, *value);
  }
}

SavedKey::~SavedKey() {
  // Removes a key the test created, along with any subkeys.
  if (!existed_) {
    deleteKey(root_, path_, view_);
    return;
  }
  const ScopedKey key = createKey(root_, path_, KEY_READ | KEY_SET_VALUE | view_);
  if (!key) return;
  // Values the test added go; the saved ones come back.
  char name[16384];
  DWORD nameLength = sizeof(name);
  // Deleting a value moves the others up, so index 0 is the next one. A failed deletion ends the
  // loop, which would otherwise meet the same value again and again.
  while (RegEnumValueA(key.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr) ==
             ERROR_SUCCESS &&
         RegDeleteValueA(key.get(), name) == ERROR_SUCCESS) {
    nameLength = sizeof(name);
  }
  for (const auto& [savedName, value] : values_) {
    EXPECT_TRUE(setValue(key.get(), savedName.c_str(), value)) << "cannot restore " << path_;
  }
}

}  // namespace systest
