#include "system/shortcuts.h"

#include <shlobj.h>

#include "base/win_handles.h"

namespace {

constexpr char kDescription[] = "Start Korvane";

// COM for the calling thread, for one link. CoInitialize's S_FALSE (the
// thread already had an apartment) is a success and needs the matching
// CoUninitialize, so test with SUCCEEDED. RPC_E_CHANGED_MODE (the thread is in
// the multi-threaded apartment) leaves COM usable, but that apartment is the
// caller's to undo, not ours.
class ComApartment {
 public:
  ComApartment() : result_(CoInitialize(nullptr)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

void placeShortcut(int folderId, const std::string& target, const std::string& name,
                   int iconIndex) {
  char folder[MAX_PATH] = {};
  {
    PIDLIST_ABSOLUTE received = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &received))) return;
    const ScopedPidl items(received);
    if (!SHGetPathFromIDListA(items.get(), folder)) return;
  }
  const std::string linkPath = std::string(folder) + "\\" + name + ".lnk";
  createShortcut(target, linkPath, iconIndex);
  SHChangeNotify(SHCNE_CREATE | SHCNE_INTERRUPT, SHCNF_PATHA | SHCNF_FLUSH, linkPath.c_str(),
                 nullptr);
}

}  // namespace

int createShortcut(const std::string& target, const std::string& linkPath, int iconIndex) {
  // The link keeps its paths in MAX_PATH fields; a longer one would be cut
  // and point somewhere else.
  if (target.empty() || target.size() >= MAX_PATH || linkPath.size() >= MAX_PATH) {
    return ERROR_INVALID_PARAMETER;
  }
  // Declared first, so that the interfaces below are released before COM is
  // undone.
  const ComApartment com;

  ScopedCom<IShellLinkA> link;
  {
    void* created = nullptr;
    const HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &created);
    if (FAILED(result)) return result;
    link.reset(static_cast<IShellLinkA*>(created));
  }

  const std::string folder = target.substr(0, target.rfind('\\'));
  // SetPath answers S_FALSE for a target that does not exist yet, which is
  // fine: the links are made before anyone starts the program.
  HRESULT result = link.get()->SetPath(target.c_str());
  if (SUCCEEDED(result)) result = link.get()->SetDescription(kDescription);
  if (SUCCEEDED(result)) result = link.get()->SetWorkingDirectory(folder.c_str());
  if (SUCCEEDED(result)) result = link.get()->SetIconLocation(target.c_str(), iconIndex);
  if (FAILED(result)) return result;

  ScopedCom<IPersistFile> file;
  {
    void* persist = nullptr;
    result = link.get()->QueryInterface(IID_IPersistFile, &persist);
    if (FAILED(result)) return result;
    file.reset(static_cast<IPersistFile*>(persist));
  }

  // IPersistFile takes UTF-16 only; a path under MAX_PATH bytes always fits.
  wchar_t widePath[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH) == 0) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  result = file.get()->Save(widePath, TRUE);
  return FAILED(result) ? result : 0;
}

void createDesktopShortcut(const std::string& target, const std::string& name, int iconIndex) {
  placeShortcut(CSIDL_COMMON_DESKTOPDIRECTORY, target, name, iconIndex);
}

void createStartMenuShortcut(const std::string& target, const std::string& name, int iconIndex) {
  placeShortcut(CSIDL_COMMON_STARTMENU, target, name, iconIndex);
}
