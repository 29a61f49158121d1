#include "system/key_pins.h"

#include "base/ascii.h"
#include "base/setting_list.h"

namespace {

bool isDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool listed(std::string_view key, const std::vector<std::string>& keys) {
  if (keys.empty()) return true;
  if (!isDigest(key)) return false;
  for (const std::string& known : keys) {
    if (equalsIgnoreCase(key, known)) return true;
  }
  return false;
}

}  // namespace

bool keysPinned(std::string_view signerKey, std::string_view issuerKey, const KeyPins& pins) {
  return listed(signerKey, pins.signerKeys) && listed(issuerKey, pins.issuerKeys);
}

std::vector<std::string> pinsFromText(std::string_view text) {
  std::vector<std::string> pins;
  for (const std::string_view item : settingItems(text)) {
    if (isDigest(item)) pins.emplace_back(item);
  }
  return pins;
}
