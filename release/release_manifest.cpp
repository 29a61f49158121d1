#include "release/release_manifest.h"

#include <algorithm>
#include <charconv>
#include <vector>
#include <utility>

#include "base/formatted.h"
#include "base/setting_list.h"

namespace {

constexpr std::string_view kFirstLine = "korvane release 1";

// The entries ordered by name.
std::vector<const ReleaseEntry*> byName(const std::vector<ReleaseEntry>& entries) {
  std::vector<const ReleaseEntry*> sorted;
  sorted.reserve(entries.size());
  for (const ReleaseEntry& entry : entries) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](const ReleaseEntry* a, const ReleaseEntry* b) { return a->name < b->name; });
  return sorted;
}

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool readNumber(std::string_view text, uint64_t& value) {
  if (!isDigits(text) || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool isDate(std::string_view text) {
  return text.size() == 10 && isDigits(text.substr(0, 4)) && text[4] == '-' && isDigits(text.substr(5, 2)) &&
         text[7] == '-' && isDigits(text.substr(8, 2));
}

bool isKeyId(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// "word value": the value after `word` and one blank.
bool field(std::string_view line, std::string_view word, std::string_view& value) {
  if (line.size() <= word.size() + 1 || !startsWith(line, word) || line[word.size()] != ' ') return false;
  value = line.substr(word.size() + 1);
  return true;
}

std::vector<std::string_view> versionNumbers(std::string_view version) {
  std::vector<std::string_view> numbers;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    numbers.push_back(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return numbers;
}

}  // namespace

bool isReleaseVersion(std::string_view version) {
  const std::vector<std::string_view> numbers = versionNumbers(version);
  if (numbers.size() > 4) return false;
  for (const std::string_view number : numbers) {
    if (!isDigits(number) || number.size() > 9) return false;
  }
  return true;
}

int compareReleaseVersions(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = versionNumbers(a);
  const std::vector<std::string_view> right = versionNumbers(b);
  for (size_t i = 0; i < left.size() || i < right.size(); ++i) {
    uint64_t x = 0;
    uint64_t y = 0;
    if (i < left.size()) std::from_chars(left[i].data(), left[i].data() + left[i].size(), x);
    if (i < right.size()) std::from_chars(right[i].data(), right[i].data() + right[i].size(), y);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::optional<ReleaseManifest> readReleaseManifest(std::string_view text, std::string& why) {
  if (text.size() > kMaxReleaseManifestBytes) {
    why = "the manifest is larger than any of ours";
    return std::nullopt;
  }
  if (text.empty() || text.back() != '\n') {
    why = "the manifest does not end with a whole line";
    return std::nullopt;
  }
  ReleaseManifest manifest;
  enum class Next { kFirst, kProduct, kVersion, kDate, kEntryOrKey, kSignature, kEnd } next = Next::kFirst;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    ++number;
    const auto refuse = [&](const char* what) {
      why = formatted("line %d: %s", number, what);
      return std::nullopt;
    };
    for (const char c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return refuse("a control character");
    }
    std::string_view value;
    switch (next) {
      case Next::kFirst:
        if (line != kFirstLine) return refuse("not a release manifest of this kind");
        next = Next::kProduct;
        break;
      case Next::kProduct:
        if (!field(line, "product", value)) return refuse("no product");
        manifest.product = std::string(value);
        next = Next::kVersion;
        break;
      case Next::kVersion:
        if (!field(line, "version", value) || !isReleaseVersion(value)) return refuse("no version");
        manifest.version = std::string(value);
        next = Next::kDate;
        break;
      case Next::kDate:
        if (!field(line, "date", value) || !isDate(value)) return refuse("no release date");
        manifest.date = std::string(value);
        next = Next::kEntryOrKey;
        break;
      case Next::kEntryOrKey:
        if (field(line, "entry", value)) {
          const size_t sizeEnd = value.find(' ');
          if (sizeEnd == std::string_view::npos || value.size() < sizeEnd + 1 + 64 + 2 ||
              value[sizeEnd + 1 + 64] != ' ') {
            return refuse("an entry line that does not read");
          }
          ReleaseEntry entry;
          entry.name = std::string(value.substr(sizeEnd + 1 + 64 + 1));
          if (!readNumber(value.substr(0, sizeEnd), entry.size) ||
              !digestFromHex(value.substr(sizeEnd + 1, 64), entry.digest)) {
            return refuse("an entry line that does not read");
          }
          if (entry.name == kReleaseManifestName) return refuse("the manifest names itself");
          manifest.entries.push_back(std::move(entry));
        } else if (field(line, "key", value) && isKeyId(value)) {
          manifest.keyId = std::string(value);
          manifest.signedPart = text.substr(0, end + 1);
          next = Next::kSignature;
        } else {
          return refuse("neither an entry nor the key");
        }
        break;
      case Next::kSignature:
        if (!field(line, "signature", value) || !p256FromHex(value, manifest.signature)) {
          return refuse("no signature");
        }
        next = Next::kEnd;
        break;
      case Next::kEnd:
        return refuse("more after the signature");
    }
    start = end + 1;
  }
  if (next != Next::kEnd) {
    why = "the manifest ends before its signature";
    return std::nullopt;
  }
  const std::vector<const ReleaseEntry*> sorted = byName(manifest.entries);
  const auto twice = std::adjacent_find(sorted.begin(), sorted.end(),
                                        [](const ReleaseEntry* a, const ReleaseEntry* b) { return a->name == b->name; });
  if (twice != sorted.end()) {
    why = "an entry named twice: " + (*twice)->name;
    return std::nullopt;
  }
  return manifest;
}

bool signedByKnownKey(const ReleaseManifest& manifest, const std::vector<ReleaseKey>& keys, std::string& why) {
  const ReleaseKey* key = nullptr;
  for (const ReleaseKey& known : keys) {
    if (known.id == manifest.keyId) key = &known;
  }
  if (key == nullptr) {
    why = "the manifest is signed with a key this installer does not know (" + manifest.keyId + ")";
    return false;
  }
  Sha256Digest digest{};
  if (!sha256Of(manifest.signedPart, digest) || !verifyP256(key->key, digest, manifest.signature)) {
    why = "the manifest's signature is not its key's";
    return false;
  }
  return true;
}

bool releaseMayBeInstalled(const ReleaseManifest& manifest, const std::vector<ArchiveEntry>& entries,
                           const ReleaseExpectations& expected, std::string& why,
                           std::vector<const ReleaseEntry*>* listed) {
  return signedByKnownKey(manifest, expected.keys, why) && releaseRulesHold(manifest, entries, expected, why, listed);
}

bool releaseRulesHold(const ReleaseManifest& manifest, const std::vector<ArchiveEntry>& entries,
                      const ReleaseExpectations& expected, std::string& why,
                      std::vector<const ReleaseEntry*>* listed) {
  if (manifest.product != expected.product) {
    why = "the manifest is for another product (" + manifest.product + ")";
    return false;
  }
  if (!expected.announcedVersion.empty() && (!isReleaseVersion(expected.announcedVersion) ||
                                             compareReleaseVersions(manifest.version, expected.announcedVersion) != 0)) {
    why = "the package is version " + manifest.version + ", the release service announced " +
          expected.announcedVersion;
    return false;
  }
  if (!expected.installedVersion.empty() && isReleaseVersion(expected.installedVersion) &&
      compareReleaseVersions(manifest.version, expected.installedVersion) < 0) {
    why = "the package's version " + manifest.version + " is older than the installed " + expected.installedVersion;
    return false;
  }
  if (compareReleaseVersions(manifest.version, expected.builtInVersion) < 0) {
    why = "the package's version " + manifest.version + " is older than this installer's " + expected.builtInVersion;
    return false;
  }
  const std::vector<const ReleaseEntry*> sorted = byName(manifest.entries);
  std::vector<bool> seen(sorted.size());
  std::vector<const ReleaseEntry*> found;
  found.reserve(entries.size());
  for (const ArchiveEntry& entry : entries) {
    const auto named = std::lower_bound(sorted.begin(), sorted.end(), entry.name,
                                        [](const ReleaseEntry* a, const std::string& name) { return a->name < name; });
    if (named == sorted.end() || (*named)->name != entry.name) {
      why = "the archive holds an entry the manifest does not list: " + entry.name;
      return false;
    }
    const size_t at = static_cast<size_t>(named - sorted.begin());
    if (seen[at]) {
      why = "the archive holds an entry twice: " + entry.name;
      return false;
    }
    seen[at] = true;
    if ((*named)->size != entry.size) {
      why = formatted("the entry %s is %llu bytes, the manifest says %llu", entry.name.c_str(),
                      static_cast<unsigned long long>(entry.size),
                      static_cast<unsigned long long>((*named)->size));
      return false;
    }
    found.push_back(*named);
  }
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (!seen[i]) {
      why = "the archive lacks an entry the manifest lists: " + sorted[i]->name;
      return false;
    }
  }
  if (listed) *listed = std::move(found);
  return true;
}

std::vector<ReleaseKey> readReleaseKeys(std::string_view list) {
  std::vector<ReleaseKey> keys;
  for (const std::string_view item : settingItems(list)) {
    const size_t equals = item.find('=');
    ReleaseKey key;
    if (equals != std::string_view::npos && isKeyId(item.substr(0, equals)) &&
        p256FromHex(item.substr(equals + 1), key.key)) {
      key.id = std::string(item.substr(0, equals));
      keys.push_back(std::move(key));
    }
  }
  return keys;
}
