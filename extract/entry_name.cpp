#include "extract/entry_name.h"

#include <cstdint>
#include <vector>

#include "base/ascii.h"

namespace {

bool isNameSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isNameSeparator(name[i])) {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Windows opens the device for such a name in any folder, with any
// extension ("nul.txt") and with blanks before the dot ("CON .dll").
bool isDeviceName(std::string_view component) {
  std::string_view stem = component.substr(0, component.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equalsIgnoreCase(stem, device)) return true;
  }
  if (stem.size() < 4 || stem.size() > 5) return false;
  if (!equalsIgnoreCase(stem.substr(0, 3), "COM") && !equalsIgnoreCase(stem.substr(0, 3), "LPT")) {
    return false;
  }
  // A digit, or a superscript one, two or three: one byte in the Western
  // code page, two in UTF-8.
  std::string_view number = stem.substr(3);
  if (number.size() == 2 && number[0] == '\xC2') number.remove_prefix(1);
  if (number.size() != 1) return false;
  const auto last = static_cast<unsigned char>(number[0]);
  return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

// A character no Windows name may hold. ":" among them: "Korvane.exe:x" is
// a stream of Korvane.exe and "Korvane.exe::$DATA" the file itself, so an
// entry so named would change a program that was checked under its name.
bool isForbiddenCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
         c == '?' || c == '*';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A component of the form Windows gives short (8.3) names: one to six
// characters, "~", digits, and an extension of at most three. Such a name
// may already stand for another file of its folder ("KORVAN~1.EXE" for
// Korvane.exe), whatever the archive calls it. Windows drops trailing dots
// and blanks when it makes a file, so they do not hide the form.
bool hasShortNameForm(std::string_view component) {
  while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.remove_suffix(1);
  const size_t dot = component.find('.');
  std::string_view stem = component.substr(0, dot);
  if (dot != std::string_view::npos) {
    const std::string_view extension = component.substr(dot + 1);
    if (extension.size() > 3 || extension.find('.') != std::string_view::npos) return false;
  }
  size_t digits = 0;
  while (digits < stem.size() && isDigit(stem[stem.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits == stem.size() || stem[stem.size() - 1 - digits] != '~') return false;
  stem.remove_suffix(digits + 1);
  // Counted in characters, not in bytes of UTF-8.
  size_t characters = 0;
  for (const char c : stem) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters >= 1 && characters <= 6;
}

}  // namespace

std::string makeSafeEntryName(std::string_view name, char separator) {
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (hasDrive) name.remove_prefix(2);
  // Leading separators need no step of their own: components() skips them.
  const std::vector<std::string_view> parts = components(name);
  size_t first = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") first = i + 1;
  }
  std::string safe;
  for (size_t i = first; i < parts.size(); ++i) {
    if (!safe.empty()) safe += separator;
    safe.append(parts[i]);
  }
  return safe;
}

bool isSafeEntryName(std::string_view name) {
  if (!name.empty() && isNameSeparator(name.front())) return false;
  for (const char c : name) {
    if (isForbiddenCharacter(c)) return false;
  }
  for (const std::string_view part : components(name)) {
    if (part == ".." || isDeviceName(part) || hasShortNameForm(part)) return false;
  }
  return true;
}

