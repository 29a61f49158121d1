#include "log/log_file.h"

#include <windows.h>

#include <cstdio>

#include "base/wide_text.h"
#include "base/win_handles.h"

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
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::unique_ptr<LogSink> newLogFile(const std::string& folder, const std::string& date) {
  for (int number = 1; number <= 999; ++number) {
    char name[64];
    std::snprintf(name, sizeof name, "KorvaneSetup %s #%03d.log", date.c_str(), number);
    const std::wstring path = toWide(CP_UTF8, folder + name);
    if (path.empty()) return nullptr;
    if (ScopedHandle file = createNew(path)) return std::make_unique<LogFile>(std::move(file));
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

std::unique_ptr<LogSink> logFileAt(const std::string& path) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty()) return nullptr;
  // DeleteFileW takes a link away itself; whatever it pointed at stays.
  DeleteFileW(wide.c_str());
  if (ScopedHandle file = createNew(wide)) return std::make_unique<LogFile>(std::move(file));
  return nullptr;
}
