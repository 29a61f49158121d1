// unins000.exe, Korvane's uninstaller: the package brings it, the installer
// keeps a copy of it where only administrators write
// (%ProgramData%\Korvane\Uninstall), and the uninstall entry names that copy.
//
//   unins000.exe [/S]
//       Takes the installation lock (system/installation_lock.h) and asks
//       first (not with /S), then hands over to a copy of itself and waits
//       until the copy has removed everything but this program's own file.
//       The product folder is the one the product key names when this is
//       the kept copy, else the folder this program lies in.
//   COPY "/product=FOLDER" [/parent=HANDLE /done=HANDLE /lock=HANDLE] [/S]
//       The removal: ends running copies of Korvane, removes what the
//       package's manifest names in FOLDER (only while FOLDER still carries
//       the rights the installer gave it: else only the links and keys go),
//       both links and both registry keys; once the first run has ended, its
//       file too, the kept copy, and FOLDER when nothing is left in it; then
//       says what went (not with /S). Started by hand, without /parent, it
//       takes the lock and asks first as well.
//
// Exit codes: 0 removed; 1 the user said no, nothing changed; 2 nothing could
// be done (no manifest, the folder is a link, no copy could start); 3 the
// copy ended without saying it was done; 4 an installation is running,
// nothing changed.
//
// Why a copy: a running program's file cannot be deleted, and this one lies
// in the folder it removes (or is the kept copy, which goes too). The copy is
// written into a new folder below %ProgramData%\Korvane\Uninstall that only
// administrators may enter (product/private_copy.h), held so that nobody can
// change it until it has started, and that handle, delete-on-close, is handed
// down to it, so the file goes when the copy ends (Wine deletes it then;
// Windows may keep a file whose image is still mapped while the last handle
// closes); every first run also deletes what copies of earlier runs left
// behind there, and, file by file, what older uninstallers left in the
// temporary folder.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/formatted.h"
#include "base/log_line.h"
#include "base/product.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "language/language_choice.h"
#include "language/text_table.h"
#include "language/texts.h"
#include "log/log_file.h"
#include "log/run_log.h"
#include "product/private_copy.h"
#include "product/uninstall.h"
#include "rollback/update_backup.h"
#include "system/data_folder.h"
#include "system/dll_search.h"
#include "system/folder_rights.h"
#include "system/installation_lock.h"
#include "system/redirection_trust.h"
#include "system/registration.h"
#include "system/utilities.h"

namespace {

// The exit codes.
enum class Outcome { kRemoved = 0, kAnsweredNo = 1, kCannotRun = 2, kUnfinished = 3, kInstallationRunning = 4 };

// Every language's table of texts but English's.
constexpr int kTextsResource = 301;
constexpr size_t kMaxTextsBytes = 1024 * 1024;
// What older uninstallers left in the temporary folder was named so.
constexpr char kOldCopyPrefix[] = "Korvane-uninstall-";

// Bounds of the waits: the whole removal as the first run sees it, the first
// run's end once it has been told, and running copies of the product.
constexpr DWORD kRemovalTimeoutMs = 10 * 60 * 1000;
constexpr DWORD kFirstRunEndTimeoutMs = 30 * 1000;
constexpr DWORD kProductEndTimeoutMs = 10 * 1000;
// Names of what was left that the summary lists.
constexpr size_t kListedNames = 10;

struct Options {
  bool silent = false;
  LogLine log;  // the run's log, in the installer's log folder
  TextTable language{"en", {}, {}};  // what the boxes say
  std::string product;  // given to the copy only
  ScopedHandle parent;  // the first run, which ends once told
  ScopedHandle done;    // set when everything but the first run's file is gone
  ScopedHandle lock;    // the installation lock, which the first run holds
};

// The uninstaller's texts in the first of the user's preferred languages
// that is one of ours; English where its table cannot be had.
TextTable userLanguage() {
  const Language language = chooseLanguage(preferredUiLanguages()).language;
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC found = language == Language::kEnglish
                          ? nullptr
                          : FindResourceW(module, MAKEINTRESOURCEW(kTextsResource), MAKEINTRESOURCEW(10));  // RT_RCDATA
  // Resources belong to the module: nothing to free.
  const void* bytes = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
  std::string why;
  std::optional<TextTable> table;
  if (bytes != nullptr && size <= kMaxTextsBytes) {
    table = readTextTable(std::string_view(static_cast<const char*>(bytes), size), languageTag(language), why);
  }
  return table ? std::move(*table) : TextTable{"en", {}, {}};
}

std::wstring wide(std::string_view text) { return toWide(CP_UTF8, text, Unconvertible::kReplace); }

std::optional<std::string_view> valueOf(std::string_view argument, std::string_view name) {
  if (argument.size() < name.size() || !equalsIgnoreCase(argument.substr(0, name.size()), name)) {
    return std::nullopt;
  }
  return argument.substr(name.size());
}

HANDLE handleFrom(std::string_view digits) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(std::string(digits).c_str(), nullptr, 10)));
}

std::string numberOf(HANDLE handle) {
  return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

// The arguments as UTF-8: the product folder may lie outside the ANSI code
// page.
Options readOptions(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string text = toUtf8(argv[i]);
    const std::string_view argument = text;
    if (equalsIgnoreCase(argument, "/S")) {
      options.silent = true;
    } else if (const auto folder = valueOf(argument, "/product=")) {
      options.product = *folder;
    } else if (const auto parent = valueOf(argument, "/parent=")) {
      options.parent.reset(handleFrom(*parent));
    } else if (const auto done = valueOf(argument, "/done=")) {
      options.done.reset(handleFrom(*done));
    } else if (const auto lock = valueOf(argument, "/lock=")) {
      options.lock.reset(handleFrom(*lock));
    }
  }
  return options;
}

std::string withoutTrailingSeparators(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::string ownPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? fromWide(CP_UTF8, std::wstring_view(path, length)) : std::string();
}

void tell(const Options& options, const std::string& text, UINT icon) {
  if (options.log) options.log("told: " + text);
  // The copy that tells is no window's child: it asks for the front.
  if (!options.silent) {
    MessageBoxW(nullptr, wide(text).c_str(), wide(options.language.text(texts::kUninstallTitle)).c_str(),
                MB_OK | MB_SETFOREGROUND | icon);
  }
}

bool userAgrees(const Options& options) {
  return MessageBoxW(nullptr, wide(options.language.text(texts::kUninstallQuestion)).c_str(),
                     wide(options.language.text(texts::kUninstallTitle)).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Why nothing can be removed from `folder`; empty when the removal may start.
Saying refusal(const std::string& folder) {
  if (folder.empty()) return {&texts::kNotRecorded, {}};
  if (!isRealFolder(folder)) return {&texts::kFolderMissing, {{"folder", folder}}};
  if (readInstalledManifest(folder).empty()) return {&texts::kListMissing, {{"list", kManifestName}, {"folder", folder}}};
  return {};
}

// The folder of the kept uninstaller, ending in a backslash; empty when it
// cannot be had.
std::string keptFolder() {
  std::string folder;
  return dataFolder(DataFolder::kUninstall, folder).ok() ? folder : std::string();
}

// The product folder this run removes: the one the product key names when
// this is the kept copy (which lies in no product folder), else this
// program's own.
std::string productFolderFor(const std::string& program) {
  const std::string own = program.substr(0, program.rfind('\\'));
  const std::string kept = keptFolder();
  if (kept.empty() || !sameFolderPath(own, kept)) return own;
  std::string chosen;
  std::string version;
  return readProductRegistration(chosen, version) == 0 ? productFolderOf(chosen) : std::string();
}

// Whether `folder` still carries the rights the installer gave it: a folder
// a user may have changed since can hold anything by any name, and its list
// may name what is not the product's.
bool stillOurs(const std::string& folder) {
  const ScopedHandle handle(CreateFileW(toWide(CP_UTF8, folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle || reachedThroughLink(folder, handle.get())) return false;
  const std::string parent = folder.substr(0, folder.rfind('\\'));
  return isOurs(rightsOf(handle.get()), volumeKeepsRights(parent), true);
}

// One installation at a time, the removal counting as one: true, once it
// has been said, when another holds the lock.
bool installationRuns(const Options& options, const InstallationLock& lock) {
  if (lock.held()) return false;
  if (options.log) options.log("an installation is running");
  tell(options, std::string(options.language.text(texts::kUninstallBusy)), MB_ICONWARNING);
  return true;
}

// Starts `program` in `folder`, handing down `inherited` and no other handle.
ScopedHandle startHandingDown(const std::string& program, std::string commandLine, const std::string& folder,
                              std::vector<HANDLE> inherited) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return {};
  std::wstring wideCommand = toWide(CP_UTF8, commandLine);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  const bool started =
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr) &&
      CreateProcessW(toWide(CP_UTF8, program).c_str(), wideCommand.data(), nullptr, nullptr, TRUE,
                     EXTENDED_STARTUPINFO_PRESENT, nullptr, toWide(CP_UTF8, folder).c_str(), &startup.StartupInfo,
                     &process);
  DeleteProcThreadAttributeList(list);
  if (!started) return {};
  const ScopedHandle thread(process.hThread);
  return ScopedHandle(process.hProcess);
}

Outcome handOver(const Options& options) {
  const std::string program = ownPath();
  const std::string temp = withoutTrailingSeparators(temporaryFolder());
  const InstallationLock lock = InstallationLock::take();
  if (installationRuns(options, lock)) return Outcome::kInstallationRunning;
  const std::string folder = productFolderFor(program);
  // Nothing of ours may keep the product folder busy.
  SetCurrentDirectoryW(toWide(CP_UTF8, temp).c_str());
  if (const Saying why = refusal(folder); !why.empty()) {
    if (options.log) options.log("refused: " + why.english());
    tell(options, why.in(options.language), MB_ICONERROR);
    return Outcome::kCannotRun;
  }
  if (!options.silent && !userAgrees(options)) return Outcome::kAnsweredNo;

  const std::string copies = keptFolder();
  if (!copies.empty()) removeLeftCopies(withoutTrailingSeparators(copies));
  if (!temp.empty()) removeCopiesLeftInTemp(temp, kOldCopyPrefix, kUninstallerName);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  ScopedHandle self;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.receive(), SYNCHRONIZE,
                  TRUE, 0);
  // The copy carries the lock on once this run has ended.
  ScopedHandle lockHandedDown;
  DuplicateHandle(GetCurrentProcess(), lock.handle(), GetCurrentProcess(), lockHandedDown.receive(), 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  const ScopedHandle done(CreateEventA(&inheritable, TRUE, FALSE, nullptr));
  ScopedHandle copyProcess;
  // Delete-on-close first. A system that will not start a program from a
  // file held so gets a copy that is not, which a later run deletes. Only a
  // copy made and held here is ever started.
  for (const bool deleteOnClose : {true, false}) {
    if (copies.empty() || !self || !done || !lockHandedDown) break;
    // Held until the end of this pass: the copy has started by then, and
    // holds its own.
    PrivateCopy copy;
    if (!copy.make(program, copies + randomName(12), kUninstallerName, deleteOnClose)) continue;
    std::vector<HANDLE> inherited{self.get(), done.get(), lockHandedDown.get()};
    if (deleteOnClose) inherited.push_back(copy.held());
    const std::string commandLine = "\"" + copy.path() + "\" \"/product=" + folder + "\" /parent=" +
                                    numberOf(self.get()) + " /done=" + numberOf(done.get()) +
                                    " /lock=" + numberOf(lockHandedDown.get()) + (options.silent ? " /S" : "");
    copyProcess = startHandingDown(copy.path(), commandLine, temp, inherited);
    if (copyProcess) break;
  }
  if (!copyProcess) {
    tell(options, fillText(options.language.text(texts::kCopyFailed), {{"folder", copies}}), MB_ICONERROR);
    return Outcome::kCannotRun;
  }

  const HANDLE waits[] = {done.get(), copyProcess.get()};
  switch (WaitForMultipleObjects(2, waits, FALSE, kRemovalTimeoutMs)) {
    case WAIT_OBJECT_0:
      return Outcome::kRemoved;
    case WAIT_OBJECT_0 + 1: {
      // Gone without saying it was done: refused to start, or cut short.
      DWORD code = 0;
      GetExitCodeProcess(copyProcess.get(), &code);
      return code == static_cast<DWORD>(Outcome::kCannotRun) || code == static_cast<DWORD>(Outcome::kInstallationRunning)
                 ? static_cast<Outcome>(code)
                 : Outcome::kUnfinished;
    }
    default:
      return Outcome::kUnfinished;
  }
}

std::string summary(const TextTable& language, const std::string& folder, const RemovedFiles& removed, int links,
                    int keys) {
  std::string text = std::string(language.text(texts::kRemoved)) + "\n\n" +
                     fillText(language.text(texts::kRemovedCounts), {{"files", std::to_string(removed.files)},
                                                                    {"folders", std::to_string(removed.folders)},
                                                                    {"links", std::to_string(links)},
                                                                    {"keys", std::to_string(keys)}});
  const std::vector<std::string> left = namesIn(folder);
  if (!left.empty()) {
    text += "\n\n" + fillText(language.text(texts::kLeftIn), {{"folder", folder}});
    for (size_t i = 0; i < left.size() && i < kListedNames; ++i) text += "\n    " + left[i];
    if (left.size() > kListedNames) {
      text += "\n    " + fillText(language.text(texts::kLeftMore), {{"count", std::to_string(left.size() - kListedNames)}});
    }
  }
  return text;
}

Outcome removeProduct(Options& options) {
  // Handed down by the first run, which keeps the lock until it ends; or,
  // started by hand, taken here.
  const InstallationLock lock =
      options.parent ? InstallationLock::adopt(options.lock.take()) : InstallationLock::take();
  if (installationRuns(options, lock)) return Outcome::kInstallationRunning;
  const std::string folder = withoutTrailingSeparators(options.product);
  if (const Saying why = refusal(folder); !why.empty()) {
    if (options.log) options.log("refused: " + why.english());
    tell(options, why.in(options.language), MB_ICONERROR);
    return Outcome::kCannotRun;
  }
  if (!options.silent && !options.parent && !userAgrees(options)) return Outcome::kAnsweredNo;

  // An update that a run left half-way is put right first: the manifest
  // read next is then the installed version's.
  endRunningProduct(kProductEndTimeoutMs);
  recoverInterruptedUpdates(folder);
  // A folder that no longer carries our rights may hold anything of
  // anyone's by the names its list gives: nothing in it is removed.
  const bool ours = stillOurs(folder);
  const std::vector<ManifestEntry> entries = ours ? readInstalledManifest(folder) : std::vector<ManifestEntry>();
  RemovedFiles removed;
  removeEntries(folder, entries, removed);
  const int links = removeLinks();
  const int keys = removeRegistryKeys();

  if (options.done) SetEvent(options.done.get());
  if (options.parent) WaitForSingleObject(options.parent.get(), kFirstRunEndTimeoutMs);
  // Again: the first run's own file, and the folders it kept from emptying;
  // and the kept copy, which nothing names any more.
  removeEntries(folder, entries, removed);
  if (ours) RemoveDirectoryW(toWide(CP_UTF8, folder).c_str());  // only when nothing is left in it
  if (const std::string kept = keptFolder(); !kept.empty()) DeleteFileW(toWide(CP_UTF8, kept + kUninstallerName).c_str());

  if (options.log) {
    options.log(formatted("removed %d files, %d folders, %d links, %d registry keys from %s", removed.files,
                          removed.folders, links, keys, folder.c_str()));
  }
  std::string said = summary(options.language, folder, removed, links, keys);
  if (!ours) said += "\n\n" + fillText(options.language.text(texts::kNotOurs), {{"folder", folder}});
  tell(options, said, MB_ICONINFORMATION);
  return Outcome::kRemoved;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  restrictDllSearchToSystem32();
  // Before any path is used: where the system can, no junction a user made
  // leads this process anywhere.
  enforceRedirectionTrust();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  Options options = readOptions(argv != nullptr ? argc : 0, argv);
  LocalFree(argv);
  if (!options.silent) options.language = userLanguage();
  // Each of the two runs (the first, and the copy that removes) has a log
  // of its own beside the installer's.
  std::string logs;
  RunLog log(dataFolder(DataFolder::kLogs, logs).ok() ? newLogOfToday(logs, kUninstallLogs) : nullptr);
  log.hideUserFolders(userFolders());
  options.log = log.lineFunction();
  log.line(formatted("KorvaneUninstall for %s %s, %s", productName, builtInProductVersion,
                     options.product.empty() ? "the first run" : "the copy that removes"));
  log.line("command line: " + toUtf8(GetCommandLineW()));
  const Outcome outcome = options.product.empty() ? handOver(options) : removeProduct(options);
  log.line(formatted("exit code %d", static_cast<int>(outcome)));
  return static_cast<int>(outcome);
}
