#include "system/folder_verdict.h"

namespace {

bool trusted(Trustee trustee) {
  return trustee == Trustee::kAdministrators || trustee == Trustee::kSystem || trustee == Trustee::kTrustedInstaller;
}

}  // namespace

Trustee trusteeOf(std::string_view sid) {
  if (sid == "S-1-5-32-544") return Trustee::kAdministrators;
  if (sid == "S-1-5-18") return Trustee::kSystem;
  if (sid == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464") return Trustee::kTrustedInstaller;
  if (sid == "S-1-3-0" || sid == "S-1-3-1") return Trustee::kCreator;
  return Trustee::kOther;
}

bool othersMayChange(const RightsFacts& facts, RightsKept kept) {
  if (!facts.hasList) return true;
  for (const AccessEntry& entry : facts.entries) {
    if (!entry.allows || trusted(entry.trustee) || entry.trustee == Trustee::kCreator) continue;
    if (kept == RightsKept::kNo && entry.namesOwner) continue;
    if ((entry.mask & kChangingAccess) != 0) return true;
  }
  return false;
}

bool isOurs(const RightsFacts& facts, RightsKept kept, bool root) {
  if (!facts.read || othersMayChange(facts, kept)) return false;
  if (kept == RightsKept::kNo) return true;
  return trusted(facts.owner) && (!root || facts.listProtected);
}

FolderVerdict decideProductFolder(const ExistingFolder& folder) {
  if (!folder.exists) return FolderVerdict::kMake;
  if (folder.link) return FolderVerdict::kRefuseLink;
  if (folder.allOurs) return FolderVerdict::kUse;
  // Nothing in it to lose, or what is in it is what we installed there.
  if (folder.namedByUs || !folder.holdsFiles) return FolderVerdict::kTakeOver;
  return FolderVerdict::kRefuseOthers;
}

const char* folderVerdictName(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kMake: return "made new";
    case FolderVerdict::kUse: return "ours";
    case FolderVerdict::kTakeOver: return "taken over";
    case FolderVerdict::kRefuseLink: return "a link to another place";
    case FolderVerdict::kRefuseOthers: return "someone else's: no installation of ours put its files there";
  }
  return "?";
}
