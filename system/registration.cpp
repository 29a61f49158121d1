#include "system/registration.h"

#include <initializer_list>
#include <utility>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "system/registry_access.h"

namespace {

#ifdef _WIN64
// The shipped installer is a 32-bit program and meets its keys in the 32-bit
// view without asking; a 64-bit build has to ask to meet the same keys.
constexpr REGSAM kView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kView = 0;
#endif

const std::string kProductKey = std::string("Software\\") + productName;
const std::string kUninstallKey =
    std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + productName;

// No folder we record comes near this; a longer value is not ours. In
// bytes of the text as UTF-8, its NUL included.
constexpr size_t kReadLimit = 512;

// The texts are UTF-8 here and UTF-16 in the registry: a folder outside the
// ANSI code page is recorded and read back as itself. A value of another
// type comes as its bytes, which are taken as ANSI text, as they always
// were.
bool readText(HKEY key, const char* name, std::string& text) {
  wchar_t data[kReadLimit] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key, toWide(CP_UTF8, name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  std::string read;
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    // Up to the first NUL, never beyond what the query returned: a stored
    // text need not be terminated.
    std::wstring_view wide(data, size / sizeof(wchar_t));
    wide = wide.substr(0, wide.find(L'\0'));
    read = fromWide(CP_UTF8, wide);
    if (read.empty() != wide.empty()) return false;
  } else {
    const std::string bytes = registryText(reinterpret_cast<const char*>(data), size);
    read = fromWide(CP_UTF8, toWide(CP_ACP, bytes));
    if (read.empty() != bytes.empty()) return false;
  }
  if (read.size() + 1 >= kReadLimit) return false;
  text = std::move(read);
  return true;
}

Result registryFailure(const std::string& what, LONG error) {
  return Result::failure(ErrorCode::kRegistry, what, ErrorSource::kWin32, error);
}

Result writeTexts(const std::string& keyPath,
                  std::initializer_list<std::pair<const char*, std::string>> values) {
  LONG error = ERROR_SUCCESS;
  const ScopedKey key = openOrCreateKey(keyPath, &error);
  if (!key) return registryFailure(formatted("cannot open or create HKLM\\%s", keyPath.c_str()), error);
  for (const auto& [name, text] : values) {
    if (text.size() >= MAXDWORD) {
      return registryFailure(formatted("too long for %s\\%s", keyPath.c_str(), name), ERROR_INVALID_PARAMETER);
    }
    const std::wstring wide = toWide(CP_UTF8, text);
    if (wide.empty() != text.empty()) {
      return registryFailure(formatted("not UTF-8: %s\\%s", keyPath.c_str(), name), ERROR_NO_UNICODE_TRANSLATION);
    }
    // The size counts the terminating NUL, as readers of REG_SZ expect.
    const LONG set = RegSetValueExW(key.get(), toWide(CP_UTF8, name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(wide.c_str()),
                                    static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    if (set != ERROR_SUCCESS) return registryFailure(formatted("cannot set %s\\%s", keyPath.c_str(), name), set);
  }
  return Result::success();
}

Result writeNumbers(const std::string& keyPath, std::initializer_list<std::pair<const char*, DWORD>> values) {
  LONG error = ERROR_SUCCESS;
  const ScopedKey key = openOrCreateKey(keyPath, &error);
  if (!key) return registryFailure(formatted("cannot open or create HKLM\\%s", keyPath.c_str()), error);
  for (const auto& [name, number] : values) {
    const LONG set = RegSetValueExW(key.get(), toWide(CP_UTF8, name).c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&number), sizeof number);
    if (set != ERROR_SUCCESS) return registryFailure(formatted("cannot set %s\\%s", keyPath.c_str(), name), set);
  }
  return Result::success();
}

// Brings the key into being. The creation asks for no access beyond the view;
// its handle is closed at once and the key reopened for writing.
LONG createKey(const std::string& keyPath) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      kView, nullptr, &created, nullptr);
  if (result == ERROR_SUCCESS) ScopedKey closed(created);
  return result;
}

LONG openForWriting(const std::string& keyPath, ScopedKey& key) {
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_WRITE | kView, &opened);
  if (result == ERROR_SUCCESS) key.reset(opened);
  return result;
}

}  // namespace

int readProductRegistration(std::string& folder, std::string& version) {
  const ScopedKey key = openKey(HKEY_LOCAL_MACHINE, kProductKey.c_str(), KEY_READ | kView);
  if (!key) return -1;
  if (!readText(key.get(), "InstallDir", folder)) return -1;
  std::string read;
  if (!readText(key.get(), "Version", read)) return -1;
  version = std::move(read);
  return 0;
}

Result writeProductRegistration(const ProductRegistration& registration) {
  Result written = writeTexts(kProductKey, {{"InstallDir", registration.chosenFolder},
                                            {"Version", registration.version},
                                            {"AllUser", "1"}});
  if (!written.ok()) return written;
  const std::string folder = productFolderOf(registration.chosenFolder);
  // Quoted: Windows runs this text as a command line, and an unquoted path
  // with blanks ("C:\Program Files (x86)\...") would first try C:\Program.exe.
  const std::string uninstaller =
      "\"" + (registration.uninstaller.empty() ? folder + "\\" + kUninstallerName : registration.uninstaller) + "\"";
  written = writeTexts(kUninstallKey, {{"DisplayName", registration.name},
                                       {"UninstallString", uninstaller},
                                       {"QuietUninstallString", uninstaller + " /S"},
                                       {"DisplayIcon", productProgramOf(folder)},
                                       {"Publisher", registration.publisher},
                                       {"HelpLink", registration.helpLink},
                                       {"URLInfoAbout", registration.helpLink},
                                       {"DisplayVersion", registration.version},
                                       {"InstallLocation", folder}});
  if (written.ok() && !registration.installDate.empty()) {
    written = writeTexts(kUninstallKey, {{"InstallDate", registration.installDate}});
  }
  // Neither a change nor a repair: a new run of the installer is both.
  if (written.ok()) written = writeNumbers(kUninstallKey, {{"NoModify", 1}, {"NoRepair", 1}});
  if (written.ok() && registration.estimatedSizeKb != 0) {
    written = writeNumbers(kUninstallKey, {{"EstimatedSize", registration.estimatedSizeKb}});
  }
  return written;
}

ScopedKey openOrCreateKey(const std::string& keyPath, LONG* error) {
  ScopedKey key;
  LONG result = openForWriting(keyPath, key);
  if (result != ERROR_SUCCESS) {
    result = createKey(keyPath);
    if (result == ERROR_SUCCESS) result = openForWriting(keyPath, key);
  }
  if (error != nullptr) *error = result;
  return key;
}
