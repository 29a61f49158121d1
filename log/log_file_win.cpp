/*
 * Makes, opens, empties and prunes log files, and hands the caller a sink that owns the open
 * handle. A run either takes newLogOfToday, which picks the next number from the names already
 * there, or names a path to logFileAt, which opens first, checks what the handle really reached
 * and only then empties it. Checks and deletions go through the handle, because a name can come to
 * mean another file between two calls. Failure comes back as a null sink.
 */
#include "log/log_file.h"

#include <windows.h>

#include <vector>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "log/log_names.h"

namespace {

class LogFile final : public LogSink {
 public:
  explicit LogFile(ScopedHandle file) : file_(std::move(file)) {}
  // Straight to the system, no buffer of ours: a crash loses no line.
  bool write(std::string_view bytes) override {
    DWORD done = 0;
    return WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
  }

 private:
  ScopedHandle file_;
};

// Others may read the log while the run writes it.
ScopedHandle createNew(const std::wstring& path) {
  return ScopedHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Only marks the file: it goes once its last handle closes. `file` must have been opened with
// DELETE access, as both callers do.
bool deleteThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// The whole form of `path`, its folders in their long form (no 8.3 names),
// as the system reports a path it opened; empty when it cannot be had.
std::wstring namedInFull(const std::wstring& path) {
  // Without a buffer the call returns the size including the final null, with one the length
  // without it: for C:\a.log first 9, then 8, so the resize drops the null.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), needed, full.data(), nullptr));
  const size_t cut = full.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 >= full.size()) return {};
  // Only the folder is made long: the file may not exist yet, and GetLongPathNameW fails for a
  // missing path. The last part stays as typed.
  const std::wstring folder = full.substr(0, cut + 1);
  const DWORD longNeeded = GetLongPathNameW(folder.c_str(), nullptr, 0);
  if (longNeeded == 0) return full;
  std::wstring longFolder(longNeeded, L'\0');
  longFolder.resize(GetLongPathNameW(folder.c_str(), longFolder.data(), longNeeded));
  if (!longFolder.empty() && longFolder.back() != L'\\') longFolder += L'\\';
  return longFolder + full.substr(cut + 1);
}

std::string openedPathOf(HANDLE file) {
  wchar_t buffer[MAX_PATH * 2] = {};
  const DWORD length = GetFinalPathNameByHandleW(file, buffer, MAX_PATH * 2, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return length > 0 && length < MAX_PATH * 2 ? toUtf8(std::wstring_view(buffer, length)) : std::string();
}

// `program`'s logs in `folder` (ending in a separator), by name.
std::vector<std::string> logsIn(const std::wstring& folder, std::string_view program) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const ScopedFind find(FindFirstFileW((folder + toWide(CP_UTF8, program) + L" *.log").c_str(), &entry));
  if (!find) return names;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(toUtf8(entry.cFileName));
  } while (FindNextFileW(find.get(), &entry));
  return names;
}

}  // namespace

std::unique_ptr<LogSink> newLogFile(const std::string& folder, const std::string& date, std::string* made,
                                    std::string_view program) {
  const std::wstring wide = toWide(CP_UTF8, folder);
  if (wide.empty()) return nullptr;
  const int first = highestLogNumber(logsIn(wide, program), date, program) + 1;
  // Another run may take a number at the same moment: the next one, then.
  for (int number = first; number < first + 100; ++number) {
    const std::string name = logFileName(date, number, program);
    const std::wstring path = toWide(CP_UTF8, folder + name);
    if (path.empty()) return nullptr;
    if (ScopedHandle file = createNew(path)) {
      if (made != nullptr) *made = name;
      return std::make_unique<LogFile>(std::move(file));
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

void removeOldLogs(const std::string& folder, const std::string& current, std::string_view program) {
  const std::wstring wide = toWide(CP_UTF8, folder);
  if (wide.empty()) return;
  for (const std::string& name : logsToRemove(logsIn(wide, program), kKeptLogs, program)) {
    // After the clock was set back, the new log can sort behind 30 logs of later dates and so be
    // listed here.
    if (name == current) continue;
    // A log that another run is still writing is shared for reading only, so asking for DELETE
    // fails and it stays.
    const ScopedHandle file(CreateFileW((wide + toWide(CP_UTF8, name)).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file) deleteThrough(file.get());
  }
}

std::unique_ptr<LogSink> newLogOfToday(const std::string& folder, std::string_view program) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char date[16];
  formatInto(date, sizeof date, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  std::string name;
  std::unique_ptr<LogSink> made = newLogFile(folder, date, &name, program);
  // Comes after the new log is made, so that it counts among those kept. When none could be made,
  // `name` is empty and old logs are still pruned.
  removeOldLogs(folder, name, program);
  return made;
}

std::unique_ptr<LogSink> logFileAt(const std::string& path, std::string& why) {
  const std::wstring named = namedInFull(toWide(CP_UTF8, path));
  if (named.empty()) {
    why = "it names no file";
    return nullptr;
  }
  // DELETE only to take back a file made here for nothing.
  ScopedHandle file(CreateFileW(named.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    why = "it cannot be opened (Win32 error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  // OPEN_ALWAYS sets ERROR_ALREADY_EXISTS when the file was there before. It is read at once,
  // before a later call changes the last error.
  const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
  BY_HANDLE_FILE_INFORMATION information{};
  const std::string opened = openedPathOf(file.get());
  if (!GetFileInformationByHandle(file.get(), &information)) {
    why = "it cannot be examined";
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    why = "it is a link";
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = "it is a folder";
  } else if (information.nNumberOfLinks > 1) {
    why = "it is one of several names of a file (a hard link)";
  } else if (!isOpenedPath(toUtf8(named), opened)) {
    why = "the system opened another place (" + opened + "): a link or junction lies on the way";
  } else {
    // Reached only when every check has passed; CREATE_ALWAYS would have emptied the file before
    // it was examined. SetEndOfFile cuts at the file position, hence the move to 0 first.
    LARGE_INTEGER start{};
    if (SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) && SetEndOfFile(file.get())) {
      return std::make_unique<LogFile>(std::move(file));
    }
    why = "it cannot be emptied (Win32 error " + std::to_string(GetLastError()) + ")";
  }
  // A file that was there before is left as it is; one made by this call goes when `file` closes
  // on return.
  if (made) deleteThrough(file.get());
  return nullptr;
}
