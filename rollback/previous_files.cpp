#include "rollback/previous_files.h"

#include "base/ascii.h"

namespace {

// Windows' attribute bits, as the enumeration reports them.
constexpr uint32_t kFolder = 0x10;
constexpr uint32_t kSystem = 0x04;
constexpr uint32_t kTemporary = 0x100;
constexpr uint32_t kEncrypted = 0x4000;
constexpr uint32_t kReparsePoint = 0x400;

}  // namespace

bool isKeptName(std::string_view name) {
  for (const std::string_view kept : kKeptNames) {
    if (equalsIgnoreCase(name, kept)) return true;
  }
  return false;
}

bool isKeptName(std::wstring_view name) {
  for (const std::string_view kept : kKeptNames) {
    if (name.size() != kept.size()) continue;
    size_t i = 0;
    while (i < name.size() && toLowerAscii(name[i]) == static_cast<wchar_t>(kept[i])) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

CleanupScope CleanupScope::of(const std::vector<ManifestEntry>& listed, const std::vector<std::string>& incoming) {
  CleanupScope scope;
  scope.limited_ = true;
  for (const ManifestEntry& entry : listed) {
    if (!entry.folder) scope.names_.insert(toLowerAscii(entry.path));
  }
  for (const std::string& name : incoming) scope.names_.insert(toLowerAscii(name));
  scope.names_.insert(kProbeName);
  return scope;
}

void CleanupScope::spare(const std::vector<std::string>& names) {
  for (const std::string& name : names) spared_.insert(toLowerAscii(name));
}

bool CleanupScope::takes(std::string_view relative) const {
  const std::string key = toLowerAscii(relative);
  return spared_.count(key) == 0 && (!limited_ || names_.count(key) != 0);
}

bool CleanupScope::spares(std::string_view relative) const { return spared_.count(toLowerAscii(relative)) != 0; }

CleanupAction cleanupActionFor(std::wstring_view name, uint32_t attributes) {
  if (name == L"." || name == L".." || isKeptName(name)) return CleanupAction::kLeave;
  if (name.rfind(kBackupFolderPrefix, 0) == 0) return CleanupAction::kLeave;
  // We run elevated: following a junction planted here would delete files
  // anywhere on the machine, whatever other bits it carries.
  if ((attributes & kReparsePoint) != 0) return CleanupAction::kUnlink;
  if ((attributes & (kSystem | kTemporary | kEncrypted)) != 0) return CleanupAction::kLeave;  // 0x4104
  if ((attributes & kFolder) != 0) return CleanupAction::kEnter;
  return CleanupAction::kDelete;
}
