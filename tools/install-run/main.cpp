// korvane-install FOLDER: runs one installation into FOLDER\Korvane without a
// window, printing every stage and download position as it comes, then the
// registry values and links the installation left. A console stand-in for
// the wizard (test build only, not shipped); tools/run-main.sh runs it
// against the local release-service stand-in.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "base/product.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "install/install.h"
#include "system/dll_search.h"

namespace {

// Takes the plain number that onStage delivers; a value without a case prints as "?".
const char* stageName(int32_t stage) {
  switch (stage) {
    case InstallStage::Started: return "started";
    case InstallStage::Downloading: return "downloading";
    case InstallStage::Extracting: return "extracting";
    case InstallStage::CreatingShortcuts: return "creating shortcuts";
    case InstallStage::Registering: return "registering";
    case InstallStage::Done: return "done";
    case InstallStage::DownloadFailed: return "download failed";
    case InstallStage::ExtractFailed: return "extract failed";
    default: return "?";
  }
}

void printKey(const char* path) {
  REGSAM view = 0;
#ifdef _WIN64
  view = KEY_WOW64_32KEY;  // the installer registers in the 32-bit view
#endif
  ScopedKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, key.receive()) != ERROR_SUCCESS) {
    std::printf("HKLM\\%s: missing\n", path);
    return;
  }
  std::printf("HKLM\\%s\n", path);
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    BYTE data[1024] = {};
    // RegEnumValueA overwrites both lengths with what it stored, so they are set to the full
    // buffer sizes again for each value.
    DWORD nameLength = sizeof name;
    // Registry text may be stored without its terminator. Offering one byte less than the zeroed
    // buffer keeps a final zero for the printing below.
    DWORD dataLength = sizeof data - 1;
    DWORD type = 0;
    if (RegEnumValueA(key.get(), i, name, &nameLength, nullptr, &type, data, &dataLength) !=
        ERROR_SUCCESS) {
      // Any error ends the listing, normally the one for an index past the last value.
      break;
    }
    std::printf("    %-16s %s\n", name, reinterpret_cast<const char*>(data));
  }
}

// Needs COM set up on the calling thread. Prints nothing when the folder itself cannot be found,
// and "missing" when any step of reading the link fails.
void printLink(int folderId) {
  char folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, folder))) return;
  const std::string path = std::string(folder) + "\\" + productName + ".lnk";
  ScopedCom<IShellLinkA> link;
  ScopedCom<IPersistFile> file;
  char target[MAX_PATH] = {};
  const std::wstring wide = toWide(CP_ACP, path);
  // The order matters: the link object supplies the IPersistFile interface, which loads the file,
  // and only then does GetPath have a target to return. Load takes a wide path, hence the
  // conversion.
  if (!wide.empty() && SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(link.receive()))) &&
      SUCCEEDED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.receive()))) &&
      SUCCEEDED(file.get()->Load(wide.c_str(), STGM_READ)) &&
      SUCCEEDED(link.get()->GetPath(target, MAX_PATH, nullptr, 0))) {
    std::printf("%s -> %s\n", path.c_str(), target);
  } else {
    std::printf("%s: missing\n", path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  restrictDllSearchToSystem32();
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvane-install FOLDER\n");
    // Exit codes are 2 for wrong usage, 1 for a failed installation and 0 for success.
    return 2;
  }
  const std::string productFolder = productFolderOf(argv[1]);
  Install& job = Install::instance();
  // Starts at -1 so that position 0 is printed too: reports of 0, 0, 1, 1 print 0 and 1. The
  // callback refers to this local variable, which outlives the run below.
  int32_t lastPosition = -1;
  job.onStage = [](int32_t stage) {
    std::printf("stage %d (%s)\n", stage, stageName(stage));
    // Flushed at once so that progress also shows when the output goes to a pipe or file.
    std::fflush(stdout);
  };
  job.onProgress = [&lastPosition](int32_t position, const std::string&) {
    if (position == lastPosition) return;  // libcurl reports often; print each position once
    lastPosition = position;
    std::printf("position %d\n", position);
    std::fflush(stdout);
  };

  std::printf("installing into %s\n", productFolder.c_str());
  // Both callbacks are set before this call so that they see the run from its first stage.
  const bool installed = job.run(productFolder);
  const InstallOutcome& outcome = job.lastOutcome();
  if (installed) {
    std::printf("installed; version %s\n\n", productVersion.c_str());
  } else {
    std::printf("installation failed in the %s: %s (%s, code %lld beneath); version %s\n\n",
                installStepName(outcome.failedStep), outcome.error.text.c_str(), errorCodeName(outcome.error.code),
                static_cast<long long>(outcome.error.cause), productVersion.c_str());
  }

  // Printed after a failed run as well, to show what it left behind.
  printKey("Software\\Korvane");
  printKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane");
  // Links are read back through COM, which this thread has not set up yet.
  const HRESULT com = CoInitialize(nullptr);
  printLink(CSIDL_COMMON_DESKTOPDIRECTORY);
  printLink(CSIDL_COMMON_STARTMENU);
  // Only a successful CoInitialize is balanced, and that includes S_FALSE, returned when COM was
  // already set up on this thread. printLink's interface pointers are local to it and gone by now.
  if (SUCCEEDED(com)) CoUninitialize();
  return installed ? 0 : 1;
}
