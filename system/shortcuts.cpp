#include "system/shortcuts.h"

#include <shlobj.h>

#include <cstdio>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {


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

Result shellFailure(HRESULT result) {
  char text[48] = {};
  formatInto(text, sizeof text, "shell link failed: 0x%08lX", static_cast<unsigned long>(result));
  return Result::failure(ErrorCode::kShell, text, ErrorSource::kHresult, result);
}

Result placeShortcut(int folderId, const std::string& target, const std::string& name, int iconIndex,
                     const std::string& description) {
  wchar_t folder[MAX_PATH] = {};
  {
    PIDLIST_ABSOLUTE received = nullptr;
    const HRESULT located = SHGetSpecialFolderLocation(nullptr, folderId, &received);
    if (FAILED(located)) return shellFailure(located);
    const ScopedPidl items(received);
    if (!SHGetPathFromIDListW(items.get(), folder)) return shellFailure(E_FAIL);
  }
  const std::string linkPath = fromWide(CP_UTF8, folder) + "\\" + name + ".lnk";
  Result made = createShortcut(target, linkPath, iconIndex, description);
  SHChangeNotify(SHCNE_CREATE | SHCNE_INTERRUPT, SHCNF_PATHW | SHCNF_FLUSH, toWide(CP_UTF8, linkPath).c_str(),
                 nullptr);
  return made;
}

}  // namespace

Result createShortcut(const std::string& target, const std::string& linkPath, int iconIndex,
                      const std::string& description) {
  // The link keeps its paths in MAX_PATH fields; a longer one would be cut
  // and point somewhere else. Paths are UTF-8, the link's fields UTF-16.
  const std::wstring wideTarget = toWide(CP_UTF8, target);
  const std::wstring widePath = toWide(CP_UTF8, linkPath);
  const std::wstring wideDescription = toWide(CP_UTF8, description, Unconvertible::kReplace);
  if (wideTarget.empty() || wideTarget.size() >= MAX_PATH || widePath.empty() || widePath.size() >= MAX_PATH) {
    return Result::failure(ErrorCode::kBadArgument, "no link target, or a path too long", ErrorSource::kWin32,
                           ERROR_INVALID_PARAMETER);
  }
  // Declared first, so that the interfaces below are released before COM is
  // undone.
  const ComApartment com;

  ScopedCom<IShellLinkW> link;
  {
    void* created = nullptr;
    const HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &created);
    if (FAILED(result)) return shellFailure(result);
    link.reset(static_cast<IShellLinkW*>(created));
  }

  const std::wstring folder = wideTarget.substr(0, wideTarget.rfind(L'\\'));
  // SetPath answers S_FALSE for a target that does not exist yet, which is
  // fine: the links are made before anyone starts the program.
  HRESULT result = link.get()->SetPath(wideTarget.c_str());
  if (SUCCEEDED(result)) result = link.get()->SetDescription(wideDescription.c_str());
  if (SUCCEEDED(result)) result = link.get()->SetWorkingDirectory(folder.c_str());
  if (SUCCEEDED(result)) result = link.get()->SetIconLocation(wideTarget.c_str(), iconIndex);
  if (FAILED(result)) return shellFailure(result);

  ScopedCom<IPersistFile> file;
  {
    void* persist = nullptr;
    result = link.get()->QueryInterface(IID_IPersistFile, &persist);
    if (FAILED(result)) return shellFailure(result);
    file.reset(static_cast<IPersistFile*>(persist));
  }

  result = file.get()->Save(widePath.c_str(), TRUE);
  return FAILED(result) ? shellFailure(result) : Result::success();
}

Result createDesktopShortcut(const std::string& target, const std::string& name, int iconIndex,
                             const std::string& description) {
  return placeShortcut(CSIDL_COMMON_DESKTOPDIRECTORY, target, name, iconIndex, description);
}

Result createStartMenuShortcut(const std::string& target, const std::string& name, int iconIndex,
                               const std::string& description) {
  return placeShortcut(CSIDL_COMMON_STARTMENU, target, name, iconIndex, description);
}
