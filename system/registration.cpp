#include "system/registration.h"

#include <initializer_list>
#include <utility>

#include "system/product.h"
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

// No folder we record comes near this; a longer value is not ours.
constexpr DWORD kReadBuffer = 512;

bool readText(HKEY key, const char* name, std::string& text) {
  char data[kReadBuffer];
  // One byte stays free, so a value of the buffer's full size (NUL
  // included) is refused too.
  DWORD size = kReadBuffer - 1;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  text = registryText(data, size);
  return true;
}

bool writeTexts(const std::string& keyPath,
                std::initializer_list<std::pair<const char*, std::string>> values) {
  const ScopedKey key = openOrCreateKey(keyPath);
  if (!key) return false;
  for (const auto& [name, text] : values) {
    if (text.size() >= MAXDWORD) return false;
    // The size counts the terminating NUL, as readers of REG_SZ expect.
    if (RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS) {
      return false;
    }
  }
  return true;
}

// Brings the key into being. The creation asks for no access beyond the view;
// its handle is closed at once and the key reopened for writing.
bool createKey(const std::string& keyPath) {
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      kView, nullptr, &created, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const ScopedKey closed(created);
  return true;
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

bool writeProductRegistration() {
  if (!writeTexts(kProductKey,
                  {{"InstallDir", chosenFolder}, {"Version", productVersion}, {"AllUser", "1"}})) {
    return false;
  }
  // Quoted: Windows runs this text as a command line, and an unquoted path
  // with blanks ("C:\Program Files (x86)\...") would first try C:\Program.exe.
  const std::string uninstaller = "\"" + productFolder() + "\\unins000.exe\"";
  if (!writeTexts(kUninstallKey, {{"DisplayName", productName},
                                  {"UninstallString", uninstaller},
                                  {"DisplayIcon", productProgram()},
                                  {"Publisher", productPublisher},
                                  {"HelpLink", productHelpLink},
                                  {"DisplayVersion", productVersion},
                                  {"InstallLocation", productFolder()}})) {
    return false;
  }
  // Lets whoever watches the uninstall entries (the Programs list) catch up
  // before the job reports the installation done.
  Sleep(kUninstallEntryPauseMs);
  return true;
}

ScopedKey openOrCreateKey(const std::string& keyPath) {
  if (ScopedKey key = openKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_WRITE | kView)) return key;
  if (!createKey(keyPath)) return {};
  return openKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_WRITE | kView);
}
