// KorvaneSetup entry point: the wizard window and its message loop, or with
// /S an installation without a window whose exit code says the outcome.
// Every run keeps a log (log/run_log.h). libcurl is set up by the install
// job, before its first transfer.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/run_language.h"
#include "app/install_folder.h"
#include "install/folder_check.h"
#include "app/main_frame.h"
#include "base/formatted.h"
#include "base/product.h"
#include "base/settings.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "install/install.h"
#include "log/log_file.h"
#include "log/run_log.h"
#include "system/data_folder.h"
#include "system/dll_search.h"
#include "system/installation_lock.h"
#include "system/redirection_trust.h"
#include "system/utilities.h"
#include "toolkit/win32/message_loop.h"

namespace {

// What a silent run ends with.
enum ExitCode : int {
  kInstalled = 0,
  kDownloadFailed = 1,
  kPackageFailed = 2,  // refused, or it did not unpack
  kUnusable = 3,       // the options or the folder
  kAnotherRunning = 4,
};

// The run's log: where /LOG= names, else a new one in the installer's own
// folder (the oldest beyond the last kKeptLogs go). `early` is told what
// happened before the log could take it; `refused` says why the file /LOG=
// names cannot be used, and the installer's folder takes the log then.
std::unique_ptr<LogSink> openLog(const SetupOptions& options, const LogLine& early, std::string& refused) {
  if (!options.logFile.empty()) {
    if (std::unique_ptr<LogSink> named = logFileAt(options.logFile, refused)) return named;
  }
  std::string folder;
  if (Result made = dataFolder(DataFolder::kLogs, folder, early); !made.ok()) {
    early(formatted("no log folder: %s (Win32 error %lld)", made.text.c_str(), static_cast<long long>(made.cause)));
    return nullptr;
  }
  return newLogOfToday(folder);
}

// Who runs where: what support asks first.
void describeRun(RunLog& log, const std::string& commandLine, RedirectionTrust trust) {
  log.line(formatted("KorvaneSetup for %s %s, %s%s", productName, builtInProductVersion,
                     sizeof(void*) == 8 ? "x86_64" : "i686", settings::testCaFile[0] != '\0' ? ", test build" : ""));
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  const auto getVersion = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (getVersion != nullptr && getVersion(&version) == 0) {
    log.line(formatted("Windows %lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber));
  }
  SYSTEM_INFO system = {};
  GetNativeSystemInfo(&system);
  const char* machine = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? "x64"
                        : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "ARM64"
                        : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? "x86"
                                                                                         : "other";
  wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
  const int localeLength = GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH);
  log.line(formatted("machine %s, ANSI code page %u, language %s", machine, GetACP(),
                     localeLength > 1 ? toUtf8(std::wstring_view(locale, localeLength - 1)).c_str() : "?"));
  log.line(formatted("command line: %s", commandLine.c_str()));
  log.line(trust == RedirectionTrust::kEnforced
               ? "redirection trust: enforced"
               : "redirection trust: not offered by this system (links are refused where they are met)");
}

// An installation into `folder` (UTF-8) without a window: its exit code.
// A folder that /D= names and that is not there yet is made, as deployment
// tools expect of an installer.
int installSilently(RunLog& log, const std::string& folder, bool named) {
  if (named && !pathExists(folder)) {
    const Result made = makeFolders(folder);
    log.line(made.ok() ? formatted("made the folder %s", folder.c_str())
                       : formatted("the folder cannot be made: %s (Win32 error %lld)", made.text.c_str(),
                                   static_cast<long long>(made.cause)));
    if (!made.ok()) return kUnusable;
  }
  const Result usable = checkInstallFolder(folder, log.lineFunction());
  if (!usable.ok()) {
    log.line(formatted("the folder cannot be used: %s (Win32 error %lld)", usable.text.c_str(),
                       static_cast<long long>(usable.cause)));
    return kUnusable;
  }
  bindDeferredDlls();
  Install& job = Install::instance();
  job.onStage = [](int32_t) {};
  // Nobody stops a silent run.
  const std::atomic<bool> never{false};
  chosenFolder = folder;
  const InstallOutcome outcome = job.run(productFolderOf(folder), never, log.lineFunction());
  return outcome.installed() ? kInstalled : outcome.stage == InstallStage::DownloadFailed ? kDownloadFailed
                                                                                           : kPackageFailed;
}

int ended(RunLog& log, int code) {
  log.line(formatted("exit code %d", code));
  return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
  // Before anything can load a library: an elevated installer run from a
  // Downloads folder must never pick up a DLL planted beside it. The install
  // job's DLLs are loaded where the job starts: the window's first paint
  // needs none of them.
  restrictDllSearchToSystem32(DllBinding::kAllButTheJobs);
  // Before any path is used: where the system can, no junction a user made
  // leads this process anywhere.
  const RedirectionTrust trust = enforceRedirectionTrust();
  const std::string commandLine = toUtf8(GetCommandLineW());
  SetupOptions options = parseCommandLine(argumentsOf(commandLine));
  std::vector<std::string> early;
  std::string logRefused;
  RunLog log(openLog(options, [&early](std::string_view line) { early.emplace_back(line); }, logRefused));
  log.hideUserFolders(userFolders());
  describeRun(log, commandLine, trust);
  for (const std::string& line : early) log.line(line);
  // The skin carries the languages' texts: the options box speaks the
  // user's language too.
  const TextTable& language = speakTheRunsLanguage(options.language, log.lineFunction());
  if (!logRefused.empty() && options.error.empty()) {
    options.error = {&texts::kLogRefused, {{"file", options.logFile}, {"why", logRefused}}};
  }
  if (!options.packageFile.empty() && options.error.empty()) {
    // Made whole now: the run's current folder is no concern of the job's.
    const std::string package = wholePath(options.packageFile);
    const DWORD attributes = package.empty() ? INVALID_FILE_ATTRIBUTES
                                             : GetFileAttributesW(toWide(CP_UTF8, package).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      options.error = {&texts::kPackageMissing, {{"file", options.packageFile}}};
    } else {
      log.line(formatted("package given: %s", package.c_str()));
      Install::instance().givePackage(package);
    }
  }

  if (options.help || !options.error.empty()) {
    if (!options.error.empty()) log.line("options: " + options.error.english());
    if (options.silent && !options.error.empty()) return ended(log, kUnusable);
    const std::string text =
        options.error.empty() ? optionsHelp(language) : options.error.in(language) + "\n\n" + optionsHelp(language);
    MessageBoxW(nullptr, toWide(CP_UTF8, text, Unconvertible::kReplace).c_str(), L"KorvaneSetup",
                MB_OK | (options.error.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    return ended(log, options.error.empty() ? 0 : kUnusable);
  }

  const InstallationLock running = InstallationLock::take(log.lineFunction());
  if (!running.held()) {
    log.line("another installation is running");
    if (!options.silent) {
      if (const HWND other = FindWindowA(kWindowClassName, nullptr)) {
        if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
        SetForegroundWindow(other);
      }
      return ended(log, 0);
    }
    return ended(log, kAnotherRunning);
  }

  if (options.silent) {
    const std::string folder = options.folder.empty() ? proposedInstallFolder() : options.folder;
    log.line(formatted("silent installation into %s", folder.c_str()));
    return ended(log, installSilently(log, folder, !options.folder.empty()));
  }

  // S_FALSE (already initialised) is a success too.
  if (FAILED(CoInitialize(nullptr))) return ended(log, 0);
  // Without a window no quit message would ever come.
  if (!openMainWindow(instance, options.folder, log.lineFunction())) return ended(log, 0);
  runMessageLoop();
  return ended(log, 0);
}
