#include "tests/support/rights.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/win_handles.h"
#include "tests/support/wine.h"

namespace {

constexpr DWORD kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
// Used as "any of these bits". Deleting, changing the list and taking ownership count as writing,
// because each lets the holder replace the content or grant himself more.
constexpr DWORD kAnyWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                            WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;

// A SID that cannot be built counts as no match.
bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof known;
  return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// The system allocates the text, so it is copied and then released with LocalFree. The "?" keeps a
// problem message usable when the conversion fails.
std::string sidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string copy = text;
  LocalFree(text);
  return copy;
}

}  // namespace

std::string protectedRightsProblem(PSECURITY_DESCRIPTOR descriptor, bool usersRead) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return "no control bits";
  if ((control & SE_DACL_PROTECTED) == 0) return "the list is not protected from the parent's";
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // The call can succeed and still give a null owner, when the descriptor has none.
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr ||
      !isWellKnown(owner, WinBuiltinAdministratorsSid)) {
    return "owner " + (owner != nullptr ? sidText(owner) : std::string("none")) + ", not Administrators";
  }
  BOOL present = FALSE;
  PACL list = nullptr;
  // A missing or null list grants everyone full access. An empty list grants nothing; it passes
  // here and ends below as "an entry is missing".
  if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present || list == nullptr) {
    return "no list: everyone may do anything";
  }
  struct Expected {
    WELL_KNOWN_SID_TYPE who;
    DWORD rights;
    bool seen;
  };
  // Each entry of the list must match one of these, and each of these must be seen. Without
  // `usersRead`, an entry for Users is therefore reported as rights for someone else.
  std::vector<Expected> expected{{WinLocalSystemSid, FILE_ALL_ACCESS, false},
                                 {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, false}};
  if (usersRead) expected.push_back({WinBuiltinUsersSid, kReadAndRun, false});
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) return "an entry cannot be read";
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return "an entry that is not an allowance";
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // The SID is stored inside the entry itself, starting at SidStart, so the field's address is
    // the SID. This layout holds because the type was checked above.
    PSID who = const_cast<DWORD*>(&allowed->SidStart);
    if ((header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) !=
        (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) {
      return "an entry not handed down: " + sidText(who);
    }
    bool known = false;
    for (Expected& e : expected) {
      if (!isWellKnown(who, e.who)) continue;
      // The masks must be equal, not merely sufficient: Users with FILE_ALL_ACCESS (0x1F01FF)
      // instead of read and run (0x1200A9) is a problem, and so is a right too few.
      if (allowed->Mask != e.rights) return "other rights for " + sidText(who);
      e.seen = known = true;
    }
    if (!known) return "rights for someone else: " + sidText(who);
  }
  for (const Expected& e : expected) {
    if (!e.seen) return "an entry is missing";
  }
  return {};
}

std::string folderRightsProblem(const std::string& path, bool usersRead) {
  PSECURITY_DESCRIPTOR read = nullptr;
  const DWORD result = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, nullptr, nullptr, &read);
  if (result != ERROR_SUCCESS) return "the rights cannot be read: " + std::to_string(result);
  const ScopedSecurityDescriptor descriptor(read);
  if (!runningUnderWine()) return protectedRightsProblem(descriptor.get(), usersRead);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted);
  if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &list, &defaulted) || !present || list == nullptr) {
    return "no list";
  }
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) return "an entry cannot be read";
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    PSID who = const_cast<DWORD*>(&allowed->SidStart);
    const bool mayWrite = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (allowed->Mask & kAnyWrite) != 0;
    if (mayWrite && !isWellKnown(who, WinLocalSystemSid) && !(owner != nullptr && EqualSid(who, owner))) {
      return "others may write: " + sidText(who);
    }
  }
  return {};
}
