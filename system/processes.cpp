#include "system/processes.h"

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

#include "base/ascii.h"
#include "base/win_handles.h"

namespace {

// Lower-cased last path component; only A-Z change, whatever the code page.
std::string programKey(const std::string& name) {
  return toLowerAscii(std::string_view(name).substr(name.rfind('\\') + 1));
}

// An exit code nobody's program returns by itself, visible to whoever waits.
constexpr UINT kEndedExitCode = 0xFFFFFFFF;

// How long the ended processes get, together, to be gone: until then their
// program and libraries are mapped, and their files can be neither deleted
// nor replaced.
constexpr DWORD kExitWaitMilliseconds = 5000;

// Ends the process; its handle goes to `ended`, for waiting, where the
// process lets us wait on it.
bool endProcess(DWORD processId, std::vector<ScopedHandle>& ended) {
  ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  const bool waitable = static_cast<bool>(process);
  if (!waitable) process.reset(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
  if (!process) return false;
  TerminateProcess(process.get(), kEndedExitCode);
  if (waitable) ended.push_back(std::move(process));
  return true;
}

void waitUntilGone(const std::vector<ScopedHandle>& ended) {
  const ULONGLONG deadline = GetTickCount64() + kExitWaitMilliseconds;
  for (const ScopedHandle& process : ended) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    WaitForSingleObject(process.get(), static_cast<DWORD>(deadline - now));
  }
}

// Tokens and privileges exist on the NT family only.
bool isNtPlatform() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// SeDebugPrivilege for as long as the object lives: enabled in the calling
// thread's token, or the process's when the thread has none of its own, and
// put back to the state it had before on destruction.
class DebugPrivilege {
 public:
  DebugPrivilege() {
    const DWORD rights = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), rights, FALSE, &token)) {
      if (GetLastError() != ERROR_NO_TOKEN) return;
      if (!OpenProcessToken(GetCurrentProcess(), rights, &token)) return;
    }
    token_.reset(token);

    TOKEN_PRIVILEGES wanted = {};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &wanted.Privileges[0].Luid)) return;
    DWORD previousSize = 0;
    const BOOL adjusted = AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof(previous_),
                                                &previous_, &previousSize);
    // Success with ERROR_NOT_ALL_ASSIGNED means the token does not hold the
    // privilege at all; nothing changed, so nothing needs putting back.
    enabled_ = adjusted && GetLastError() != ERROR_NOT_ALL_ASSIGNED;
  }

  ~DebugPrivilege() {
    // previous_ lists only what the adjustment changed: empty when the
    // privilege was already enabled, which then stays enabled.
    if (enabled_) AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
  }

  DebugPrivilege(const DebugPrivilege&) = delete;
  DebugPrivilege& operator=(const DebugPrivilege&) = delete;

  bool enabled() const { return enabled_; }

 private:
  ScopedHandle token_;
  TOKEN_PRIVILEGES previous_ = {};
  bool enabled_ = false;
};

}  // namespace

bool terminateProcessesByName(const std::string& name) {
  const std::string key = programKey(name);
  // Every name contains the empty text: that would end every process there is.
  if (key.empty()) return true;

  const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return true;
  const DWORD self = GetCurrentProcessId();
  std::vector<ScopedHandle> ended;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) continue;
    if (programKey(entry.szExeFile).find(key) == std::string::npos) continue;
    if (endProcess(entry.th32ProcessID, ended) || !isNtPlatform()) continue;
    // Another user's process, or one that guards itself: an administrator
    // may still open it with the debug privilege.
    const DebugPrivilege privilege;
    if (privilege.enabled()) endProcess(entry.th32ProcessID, ended);
  }
  waitUntilGone(ended);
  return true;
}
