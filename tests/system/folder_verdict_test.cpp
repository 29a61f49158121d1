// Who may change a folder, as its rights say, and what becomes of a product
// folder found already there: decided from the facts alone, so that the
// owners and lists Wine cannot keep are decided here like any other.
#include "system/folder_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kFullControl = 0x1F01FF;
constexpr uint32_t kReadAndRun = 0x1200A9;
constexpr uint32_t kAddFile = 0x2;  // FILE_WRITE_DATA, FILE_ADD_FILE
constexpr uint32_t kDeleteChild = 0x40;
constexpr uint32_t kWriteDac = 0x40000;
constexpr uint32_t kGenericWrite = 0x40000000;

AccessEntry allow(Trustee who, uint32_t mask) { return {who, true, mask, false}; }

// Ours as made: owned by Administrators, protected, SYSTEM and
// Administrators in full, Users read and run.
RightsFacts ourRights() {
  RightsFacts facts;
  facts.read = true;
  facts.owner = Trustee::kAdministrators;
  facts.hasList = true;
  facts.listProtected = true;
  facts.entries = {allow(Trustee::kSystem, kFullControl), allow(Trustee::kAdministrators, kFullControl),
                   allow(Trustee::kOther, kReadAndRun)};
  return facts;
}

TEST(Trustees, AreKnownByTheirSids) {
  EXPECT_EQ(trusteeOf("S-1-5-32-544"), Trustee::kAdministrators);
  EXPECT_EQ(trusteeOf("S-1-5-18"), Trustee::kSystem);
  EXPECT_EQ(trusteeOf("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"), Trustee::kTrustedInstaller);
  EXPECT_EQ(trusteeOf("S-1-3-0"), Trustee::kCreator);
  for (const char* other : {"S-1-5-32-545", "S-1-1-0", "S-1-5-11", "S-1-5-21-1-2-3-1001", "S-1-5-32-5440", ""}) {
    EXPECT_EQ(trusteeOf(other), Trustee::kOther) << other;
  }
}

TEST(FolderRights, OursOnlyWhenNobodyElseMayChangeIt) {
  const auto with = [](auto change) {
    RightsFacts facts = ourRights();
    change(facts);
    return facts;
  };
  const struct {
    const char* what;
    RightsFacts facts;
    bool oursTop;     // as a product folder's top, on a volume that keeps rights
    bool oursInside;  // as what lies inside it
  } cases[] = {
      {"as made", ourRights(), true, true},
      {"owned by SYSTEM", with([](RightsFacts& f) { f.owner = Trustee::kSystem; }), true, true},
      {"owned by TrustedInstaller", with([](RightsFacts& f) { f.owner = Trustee::kTrustedInstaller; }), true, true},
      // Whoever owns it may give itself every right back.
      {"owned by a user", with([](RightsFacts& f) { f.owner = Trustee::kOther; }), false, false},
      {"owned by Creator Owner", with([](RightsFacts& f) { f.owner = Trustee::kCreator; }), false, false},
      // Its parent's entries may come and go.
      {"inherits", with([](RightsFacts& f) { f.listProtected = false; }), false, true},
      {"Users may add files",
       with([](RightsFacts& f) { f.entries.push_back(allow(Trustee::kOther, kAddFile)); }), false, false},
      {"Users may delete inside",
       with([](RightsFacts& f) { f.entries.push_back(allow(Trustee::kOther, kDeleteChild)); }), false, false},
      {"Users may change its rights",
       with([](RightsFacts& f) { f.entries.push_back(allow(Trustee::kOther, kWriteDac)); }), false, false},
      {"Everyone may write (generic)",
       with([](RightsFacts& f) { f.entries.push_back(allow(Trustee::kOther, kGenericWrite)); }), false, false},
      // Denying takes away only; the creator is whoever may add, judged apart.
      {"a deny entry",
       with([](RightsFacts& f) { f.entries.push_back({Trustee::kOther, false, kFullControl, false}); }), true, true},
      {"Creator Owner in full",
       with([](RightsFacts& f) { f.entries.push_back(allow(Trustee::kCreator, kFullControl)); }), true, true},
      // No list lets everyone do anything; unreadable rights are nobody's.
      {"no list", with([](RightsFacts& f) { f.hasList = false; }), false, false},
      {"unreadable", with([](RightsFacts& f) { f.read = false; }), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOurs(c.facts, RightsKept::kYes, true), c.oursTop) << c.what;
    EXPECT_EQ(isOurs(c.facts, RightsKept::kYes, false), c.oursInside) << c.what;
  }
}

// Wine keeps neither owners nor lists: it makes a list up from the Unix
// mode, the running user owning everything in full; only Everyone's entry
// says whether anyone else may write.
TEST(FolderRights, WhereRightsAreNotKeptOnlyWhoElseMayWriteCounts) {
  RightsFacts madeUp;
  madeUp.read = true;
  madeUp.owner = Trustee::kOther;
  madeUp.hasList = true;
  madeUp.entries = {allow(Trustee::kSystem, kFullControl), {Trustee::kOther, true, kFullControl, true},
                    allow(Trustee::kOther, kReadAndRun)};
  EXPECT_TRUE(isOurs(madeUp, RightsKept::kNo, true));
  EXPECT_FALSE(isOurs(madeUp, RightsKept::kYes, true)) << "where rights are kept, the user's own entry counts";
  RightsFacts open = madeUp;
  open.entries.back() = allow(Trustee::kOther, 0x1301FF);  // a world-writable Unix folder
  EXPECT_FALSE(isOurs(open, RightsKept::kNo, true));
  RightsFacts none = madeUp;
  none.hasList = false;  // FAT
  EXPECT_FALSE(isOurs(none, RightsKept::kNo, false));
}

TEST(ProductFolder, UsedTakenOverOrRefusedAsFound) {
  const auto found = [](bool exists, bool link, bool allOurs, bool holdsFiles, bool namedByUs) {
    ExistingFolder folder;
    folder.exists = exists;
    folder.link = link;
    folder.allOurs = allOurs;
    folder.holdsFiles = holdsFiles;
    folder.namedByUs = namedByUs;
    return folder;
  };
  const struct {
    const char* what;
    ExistingFolder folder;
    FolderVerdict verdict;
  } cases[] = {
      {"none yet", found(false, false, false, false, false), FolderVerdict::kMake},
      {"ours, installed", found(true, false, true, true, true), FolderVerdict::kUse},
      {"ours, empty", found(true, false, true, false, false), FolderVerdict::kUse},
      {"ours, though nothing names it", found(true, false, true, true, false), FolderVerdict::kUse},
      {"named by us, things of others in it", found(true, false, false, true, true), FolderVerdict::kTakeOver},
      {"someone's, but empty", found(true, false, false, false, false), FolderVerdict::kTakeOver},
      {"someone else's files", found(true, false, false, true, false), FolderVerdict::kRefuseOthers},
      // A link is never ours to follow, whoever names it.
      {"a link", found(true, true, false, false, false), FolderVerdict::kRefuseLink},
      {"a link the product key names", found(true, true, false, true, true), FolderVerdict::kRefuseLink},
  };
  for (const auto& c : cases) EXPECT_EQ(decideProductFolder(c.folder), c.verdict) << c.what;
}

}  // namespace
