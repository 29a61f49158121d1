// unins000.exe, Korvane's uninstaller: the package brings it and the
// uninstall entry names it.
//
//   unins000.exe [/S]
//       Asks first (not with /S), then hands over to a copy of itself in the
//       temporary folder and waits until the copy has removed everything but
//       this program's own file.
//   COPY "/product=FOLDER" [/parent=HANDLE /done=HANDLE] [/S]
//       The removal: ends running copies of Korvane, removes what the
//       package's manifest names in FOLDER, both links and both registry
//       keys; once the first run has ended, its file too and FOLDER when
//       nothing is left in it; then says what went (not with /S). Started by
//       hand, without /parent, it asks first as well.
//
// Exit codes: 0 removed; 1 the user said no, nothing changed; 2 nothing could
// be done (no manifest, the folder is a link, no copy could start); 3 the
// copy ended without saying it was done.
//
// Why a copy: a running program's file cannot be deleted, and this one lies
// in the folder it removes. The copy is written into a new folder of the
// temporary folder that only administrators may enter (product/private_copy.h),
// held so that nobody can change it until it has started, and that handle,
// delete-on-close, is handed down to it, so the file goes when the copy ends
// (Wine deletes it then; Windows may keep a file whose image is still mapped
// while the last handle closes); every first run also deletes what copies of
// earlier runs left behind.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/product.h"
#include "rollback/update_backup.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "product/private_copy.h"
#include "product/uninstall.h"
#include "system/dll_search.h"
#include "system/utilities.h"

namespace {

// The exit codes.
enum class Outcome { Removed = 0, AnsweredNo = 1, CannotRun = 2, Unfinished = 3 };

constexpr wchar_t kTitle[] = L"Korvane Uninstall";
constexpr wchar_t kQuestion[] = L"Remove Korvane and all of its components?";
constexpr char kCopyPrefix[] = "Korvane-uninstall-";

// Bounds of the waits: the whole removal as the first run sees it, the first
// run's end once it has been told, and running copies of the product.
constexpr DWORD kRemovalTimeoutMs = 10 * 60 * 1000;
constexpr DWORD kFirstRunEndTimeoutMs = 30 * 1000;
constexpr DWORD kProductEndTimeoutMs = 10 * 1000;
// Names of what was left that the summary lists.
constexpr size_t kListedNames = 10;

struct Options {
  bool silent = false;
  std::string product;  // given to the copy only
  ScopedHandle parent;  // the first run, which ends once told
  ScopedHandle done;    // set when everything but the first run's file is gone
};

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
  // The copy that tells is no window's child: it asks for the front.
  if (!options.silent) {
    MessageBoxW(nullptr, toWide(CP_UTF8, text, Unconvertible::kReplace).c_str(), kTitle, MB_OK | MB_SETFOREGROUND | icon);
  }
}

bool userAgrees() { return MessageBoxW(nullptr, kQuestion, kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES; }

// Why nothing can be removed from `folder`; empty when the removal may start.
std::string refusal(const std::string& folder) {
  if (!isRealFolder(folder)) {
    return "Korvane cannot be removed: " + folder + " is missing or a link to another place.";
  }
  if (readInstalledManifest(folder).empty()) {
    return std::string("Korvane cannot be removed: the list of its files (") + kManifestName +
           ") is missing from " + folder + ".";
  }
  return {};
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
  const std::string folder = program.substr(0, program.rfind('\\'));
  const std::string temp = withoutTrailingSeparators(temporaryFolder());
  // Nothing of ours may keep the product folder busy.
  SetCurrentDirectoryW(toWide(CP_UTF8, temp).c_str());
  if (const std::string why = refusal(folder); !why.empty()) {
    tell(options, why, MB_ICONERROR);
    return Outcome::CannotRun;
  }
  if (!options.silent && !userAgrees()) return Outcome::AnsweredNo;

  removeLeftCopies(temp, kCopyPrefix);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  ScopedHandle self;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.receive(), SYNCHRONIZE,
                  TRUE, 0);
  const ScopedHandle done(CreateEventA(&inheritable, TRUE, FALSE, nullptr));
  ScopedHandle copyProcess;
  // Delete-on-close first. A system that will not start a program from a
  // file held so gets a copy that is not, which a later run deletes. Only a
  // copy made and held here is ever started.
  for (const bool deleteOnClose : {true, false}) {
    if (temp.empty() || !self || !done) break;
    // Held until the end of this pass: the copy has started by then, and
    // holds its own.
    PrivateCopy copy;
    if (!copy.make(program, temp + "\\" + kCopyPrefix + randomName(12), "unins000.exe", deleteOnClose)) continue;
    std::vector<HANDLE> inherited{self.get(), done.get()};
    if (deleteOnClose) inherited.push_back(copy.held());
    const std::string commandLine = "\"" + copy.path() + "\" \"/product=" + folder + "\" /parent=" +
                                    numberOf(self.get()) + " /done=" + numberOf(done.get()) +
                                    (options.silent ? " /S" : "");
    copyProcess = startHandingDown(copy.path(), commandLine, temp, inherited);
    if (copyProcess) break;
  }
  if (!copyProcess) {
    tell(options, "Korvane cannot be removed: the uninstaller could not start from " + temp + ".", MB_ICONERROR);
    return Outcome::CannotRun;
  }

  const HANDLE waits[] = {done.get(), copyProcess.get()};
  switch (WaitForMultipleObjects(2, waits, FALSE, kRemovalTimeoutMs)) {
    case WAIT_OBJECT_0:
      return Outcome::Removed;
    case WAIT_OBJECT_0 + 1: {
      // Gone without saying it was done: refused to start, or cut short.
      DWORD code = 0;
      GetExitCodeProcess(copyProcess.get(), &code);
      return code == static_cast<DWORD>(Outcome::CannotRun) ? Outcome::CannotRun : Outcome::Unfinished;
    }
    default:
      return Outcome::Unfinished;
  }
}

std::string counted(int count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string summary(const std::string& folder, const RemovedFiles& removed, int links, int keys) {
  std::string text = "Korvane was removed from your computer.\n\nRemoved " + counted(removed.files, "file") + ", " +
                     counted(removed.folders, "folder") + ", " + counted(links, "link") + " and " +
                     counted(keys, "registry key") + ".";
  const std::vector<std::string> left = namesIn(folder);
  if (!left.empty()) {
    text += "\n\nLeft in " + folder + ":";
    for (size_t i = 0; i < left.size() && i < kListedNames; ++i) text += "\n    " + left[i];
    if (left.size() > kListedNames) text += "\n    and " + std::to_string(left.size() - kListedNames) + " more";
  }
  return text;
}

Outcome removeProduct(const Options& options) {
  const std::string folder = withoutTrailingSeparators(options.product);
  if (const std::string why = refusal(folder); !why.empty()) {
    tell(options, why, MB_ICONERROR);
    return Outcome::CannotRun;
  }
  if (!options.silent && !options.parent && !userAgrees()) return Outcome::AnsweredNo;

  // An update that a run left half-way is put right first: the manifest
  // read next is then the installed version's.
  endRunningProduct(kProductEndTimeoutMs);
  recoverInterruptedUpdates(folder);
  const std::vector<ManifestEntry> entries = readInstalledManifest(folder);
  RemovedFiles removed;
  removeEntries(folder, entries, removed);
  const int links = removeLinks();
  const int keys = removeRegistryKeys();

  if (options.done) SetEvent(options.done.get());
  if (options.parent) WaitForSingleObject(options.parent.get(), kFirstRunEndTimeoutMs);
  // Again: the first run's own file, and the folders it kept from emptying.
  removeEntries(folder, entries, removed);
  RemoveDirectoryW(toWide(CP_UTF8, folder).c_str());  // only when nothing is left in it

  tell(options, summary(folder, removed, links, keys), MB_ICONINFORMATION);
  return Outcome::Removed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  restrictDllSearchToSystem32();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const Options options = readOptions(argv != nullptr ? argc : 0, argv);
  LocalFree(argv);
  return static_cast<int>(options.product.empty() ? handOver(options) : removeProduct(options));
}
