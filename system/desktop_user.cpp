#include "system/desktop_user_internal.h"

#include <vector>

#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {

// The UTF-8 text as UTF-16, for the wide-only process call. False when it
// is not valid UTF-8.
bool widened(const std::string& text, std::wstring& wide) {
  wide = toWide(CP_UTF8, text);
  // An empty result is a failed conversion unless the text was empty too, as `folder` may be.
  return !wide.empty() || text.empty();
}

TokenFacts factsOf(HANDLE token) {
  TokenFacts facts;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // The chain stops at the first failed query and leaves later facts at their defaults; `read` is
  // then false, so mayStartWithToken refuses whatever they say.
  facts.read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
               GetTokenInformation(token, TokenSessionId, &facts.session, sizeof facts.session, &size) &&
               ProcessIdToSessionId(GetCurrentProcessId(), &facts.ourSession);
  facts.elevated = elevation.TokenIsElevated != 0;
  return facts;
}

}  // namespace

bool mayStartWithToken(const TokenFacts& facts) {
  return facts.read && facts.session == facts.ourSession && !facts.elevated;
}

bool startAsDesktopUser(const std::string& commandLine, const std::string& folder) {
  return startWithTokenOfWindow(GetShellWindow(), commandLine, folder);
}

bool startWithTokenOfWindow(HWND window, const std::string& commandLine, const std::string& folder) {
  if (window == nullptr || commandLine.empty()) return false;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == 0) return false;
  const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return false;
  ScopedHandle token;
  if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, token.receive())) return false;
  if (!mayStartWithToken(factsOf(token.get()))) return false;
  ScopedHandle primary;
  // The handle opened above can just query and duplicate; the process call needs a primary token
  // that may also be assigned.
  constexpr DWORD kAccess =
      TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
  if (!DuplicateTokenEx(token.get(), kAccess, nullptr, SecurityImpersonation, TokenPrimary, primary.receive())) {
    return false;
  }

  std::wstring wideCommand;
  std::wstring wideFolder;
  if (!widened(commandLine, wideCommand) || !widened(folder, wideFolder)) return false;
  // The call may write into the command line.
  std::vector<wchar_t> command(wideCommand.begin(), wideCommand.end());
  // The range copied above leaves out the string's terminator, which the call needs to find the
  // end.
  command.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started{};
  // No environment of ours either: the new process gets the one made from
  // the token's user profile.
  if (!CreateProcessWithTokenW(primary.get(), 0, nullptr, command.data(), CREATE_UNICODE_ENVIRONMENT, nullptr,
                               wideFolder.empty() ? nullptr : wideFolder.c_str(), &startup, &started)) {
    return false;
  }
  // Closing these two handles does not end the new program; keeping them open would leak them.
  const ScopedHandle startedProcess(started.hProcess);
  const ScopedHandle startedThread(started.hThread);
  return true;
}
