// The rights of the folders we protect: the descriptors themselves, read
// entry by entry, and what a folder made or taken over gets.
#include "system/folder_rights.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/rights.h"
#include "tests/support/scratch.h"

namespace {

TEST(FolderRights, DescriptorsGrantAdministratorsAndSystemAndUsersOnlyWhatTheyShould) {
  for (const FolderRights rights : {FolderRights::kProduct, FolderRights::kAdministrators}) {
    const bool usersRead = rights == FolderRights::kProduct;
    SCOPED_TRACE(usersRead ? "product" : "administrators");
    const PSECURITY_DESCRIPTOR descriptor = folderRightsDescriptor(rights);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(protectedRightsProblem(descriptor, usersRead), "");
    // The Users' entry is what tells the two apart.
    EXPECT_NE(protectedRightsProblem(descriptor, !usersRead), "");
    LocalFree(descriptor);
  }
}

TEST(FolderRights, AFolderMadeOrTakenOverGetsThemAndAFileThereIsRefused) {
  ScratchFolder scratch;
  const std::string made = scratch.file("made");
  ASSERT_TRUE(makeProtectedFolder(made, FolderRights::kProduct).ok());
  EXPECT_EQ(folderRightsProblem(made, true), "");

  // One made before, with its parent's rights, as by any user under C:\.
  const std::string before = scratch.file("before");
  ASSERT_TRUE(CreateDirectoryA(before.c_str(), nullptr));
  ASSERT_TRUE(makeProtectedFolder(before, FolderRights::kProduct).ok());
  EXPECT_EQ(folderRightsProblem(before, true), "");
  const Result again = makeNewProtectedFolder(before, FolderRights::kAdministrators);
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.cause, static_cast<int64_t>(ERROR_ALREADY_EXISTS));

  const std::string file = scratch.file("a file");
  { std::ofstream(file) << "not a folder"; }
  EXPECT_FALSE(makeProtectedFolder(file, FolderRights::kProduct).ok());
  EXPECT_FALSE(makeProtectedFolder(scratch.file("no parent\\child"), FolderRights::kProduct).ok());
}

}  // namespace
