#include "system/browser_internal.h"

#include <memory>

#include "system/desktop_user.h"
#include "system/registry_access.h"

namespace {

constexpr char kUserChoice[] =
    "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
constexpr char kProgramMarker[] = ".exe";
constexpr char kAddressPlaceholder[] = "%1";
constexpr size_t kCommandLineLimit = 1023;
constexpr DWORD kProgIdBuffer = 260;
constexpr DWORD kValueBuffer = 16383;
constexpr DWORD kFallbackBuffer = 256;

// Every key below is only read: no need for the write access that would fail
// for a user without administrator rights.
constexpr REGSAM kReadOnly = KEY_READ;

// Leaves `progId` as it was when the value cannot be read.
void queryProgId(HKEY key, const char* valueName, std::string& progId) {
  char data[kProgIdBuffer];
  DWORD size = sizeof(data);
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
      ERROR_SUCCESS) {
    progId = registryText(data, size);
  }
}

// The user's choice decides whenever its key exists, even one without a
// readable ProgId; only without that key does .html have a say.
std::string defaultBrowserProgId() {
  std::string progId = "htmlfile";
  if (const ScopedKey choice = openKey(HKEY_CURRENT_USER, kUserChoice, KEY_QUERY_VALUE)) {
    queryProgId(choice.get(), "Progid", progId);
  } else if (const ScopedKey html = openKey(HKEY_CLASSES_ROOT, ".html", KEY_QUERY_VALUE)) {
    queryProgId(html.get(), nullptr, progId);
  }
  return progId;
}

// A command key may hold values that name no program (a class identifier,
// say) before the one that does.
std::string chooseCommand(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (text.find(kProgramMarker) != std::string::npos) return text;
  }
  return texts.empty() ? std::string() : texts.back();
}

bool readFirstValue(HKEY key, std::string& text) {
  char name[kFallbackBuffer];
  DWORD nameLength = sizeof(name);
  char data[kFallbackBuffer];
  DWORD size = sizeof(data);
  if (RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                    &size) != ERROR_SUCCESS) {
    return false;
  }
  text = registryText(data, size);
  return true;
}

}  // namespace

bool isPlainAddress(const std::string& address) {
  if (address.empty()) return false;
  for (const unsigned char c : address) {
    if (c <= ' ' || c == '"' || c == 0x7F) return false;
  }
  return true;
}

void openUrlInDefaultBrowser(const std::string& address) {
  // One argument, quoted: a quote or a blank in it would end the argument
  // and hand the browser (or a program it starts) options of its own.
  if (!isPlainAddress(address)) return;
  const std::string progId = defaultBrowserProgId();
  const ScopedKey classes = openKey(HKEY_CLASSES_ROOT, nullptr, kReadOnly);
  if (!classes) return;

  std::string command;
  const std::string commandPath = progId + "\\shell\\open\\command";
  if (const ScopedKey key = openKey(classes.get(), commandPath.c_str(), kReadOnly)) {
    command = chooseCommand(collectValueTexts(key.get()));
  } else {
    const ScopedKey fallback = openKey(classes.get(), "http\\shell\\open\\command", kReadOnly);
    if (!fallback || !readFirstValue(fallback.get(), command)) return;
  }
  // The address alone is no command: running it could only fail, or start a
  // program named like its first word.
  if (command.empty()) return;

  const std::string quotedAddress = "\"" + address + "\"";
  if (command.find(kAddressPlaceholder) != std::string::npos) {
    // A placeholder the command quotes itself takes the bare address.
    replaceAll(command, "\"%1\"", quotedAddress);
    replaceAll(command, kAddressPlaceholder, quotedAddress);
  } else {
    command += ' ';
    command += quotedAddress;
  }
  // A cut command line could hand the browser another address.
  if (command.size() > kCommandLineLimit) return;
  // Whoever wrote the command (any of the user's programs may) gets no more
  // than the user's own rights.
  startAsDesktopUser(command, std::string());
}

std::vector<std::string> collectValueTexts(HKEY key) {
  std::vector<std::string> texts;
  DWORD count = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return texts;
  }
  const auto name = std::make_unique<char[]>(kValueBuffer);
  const auto data = std::make_unique<char[]>(kValueBuffer);
  for (DWORD index = 0; index < count; ++index) {
    DWORD nameLength = kValueBuffer;
    if (RegEnumValueA(key, index, name.get(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      continue;
    }
    DWORD size = kValueBuffer;
    if (RegQueryValueExA(key, name.get(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.get()),
                         &size) != ERROR_SUCCESS) {
      texts.emplace_back();
      continue;
    }
    texts.push_back(registryText(data.get(), size));
  }
  return texts;
}

void replaceAll(std::string& text, std::string_view pattern, std::string_view replacement) {
  // An empty pattern occurs everywhere and would never let the search move on.
  if (text.empty() || pattern.empty() || pattern == replacement) return;
  std::string result;
  size_t start = 0;
  for (size_t found = text.find(pattern); found != std::string::npos;
       found = text.find(pattern, start)) {
    result.append(text, start, found - start);
    result.append(replacement);
    start = found + pattern.size();
  }
  if (start == 0) return;  // no occurrence
  result.append(text, start, std::string::npos);
  text = std::move(result);
}
