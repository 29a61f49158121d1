#include "rollback/previous_files.h"

namespace {

// Windows' attribute bits, as the enumeration reports them.
constexpr uint32_t kFolder = 0x10;
constexpr uint32_t kSystem = 0x04;
constexpr uint32_t kTemporary = 0x100;
constexpr uint32_t kEncrypted = 0x4000;
constexpr uint32_t kReparsePoint = 0x400;

wchar_t toLowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

// Without regard to case, as Windows opens them: the product asks for
// set.ini and is handed Set.ini.
bool isKept(std::wstring_view name) {
  for (const std::wstring_view kept : {L"set.ini", L"hw.db", L"korvane.zip"}) {
    if (name.size() != kept.size()) continue;
    size_t i = 0;
    while (i < name.size() && toLowerAscii(name[i]) == kept[i]) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

}  // namespace

CleanupAction cleanupActionFor(std::wstring_view name, uint32_t attributes) {
  if (name == L"." || name == L".." || isKept(name)) return CleanupAction::Leave;
  if (name.rfind(kBackupFolderPrefix, 0) == 0) return CleanupAction::Leave;
  // We run elevated: following a junction planted here would delete files
  // anywhere on the machine, whatever other bits it carries.
  if ((attributes & kReparsePoint) != 0) return CleanupAction::Unlink;
  if ((attributes & (kSystem | kTemporary | kEncrypted)) != 0) return CleanupAction::Leave;  // 0x4104
  if ((attributes & kFolder) != 0) return CleanupAction::Enter;
  return CleanupAction::Delete;
}
