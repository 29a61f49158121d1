// The uninstaller's list of the package's files and what it does with each
// entry: which lines it takes, and on a real folder (the test prefix) what it
// removes and what it leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "rollback/manifest.h"
#include "product/uninstall.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Follows a package's list from its text to the files on disk. readManifestLine accepts or refuses
// one line, readManifest applies that to a whole text, removalFor decides from an entry and the
// file's attributes what may be done, and removeEntries carries it out in a folder. The first
// three tests work on values alone, while those of the RemoveEntries fixture use real files in a
// scratch folder. What the list's reader refuses never becomes an entry, so removal does not get
// to see it.
TEST(ManifestLine, TakesOnlyPathsThatStayInsideTheProductFolder) {
  const struct {
    // A std::string, since one case is built from MAX_PATH letters.
    std::string line;
    // The flag marks a folder, told by a slash or backslash at the end of the line. The entry
    // drops that separator and uses backslashes throughout: data/lang/ becomes data\lang with
    // true.
    std::optional<ManifestEntry> entry;
  } cases[] = {
      {"Korvane.exe", ManifestEntry{"Korvane.exe", false}},
      {"readme.txt\r", ManifestEntry{"readme.txt", false}},
      {"data\\lang\\en.lng", ManifestEntry{"data\\lang\\en.lng", false}},
      {"data/lang/en.lng", ManifestEntry{"data\\lang\\en.lng", false}},
      {"data\\", ManifestEntry{"data", true}},
      {"data/lang/", ManifestEntry{"data\\lang", true}},
      {" leading blank.txt", ManifestEntry{" leading blank.txt", false}},
      {"", std::nullopt},
      {"\r", std::nullopt},
      // Out of the folder.
      {"..\\outside.txt", std::nullopt},
      {"data\\..\\..\\outside.txt", std::nullopt},
      {"data/../data/x", std::nullopt},
      {"..", std::nullopt},
      {"data\\..", std::nullopt},
      {"C:\\Windows\\system32\\kernel32.dll", std::nullopt},
      {"C:relative.txt", std::nullopt},
      {"\\Windows\\win.ini", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\file", std::nullopt},
      {"\\\\?\\C:\\file", std::nullopt},
      // What Windows reads as something else.
      {".. \\outside.txt", std::nullopt},
      {"...\\outside.txt", std::nullopt},
      {".\\readme.txt", std::nullopt},
      {"data.\\x", std::nullopt},
      {"readme.txt ", std::nullopt},
      {"readme.txt:hidden", std::nullopt},
      {"data\\\\x", std::nullopt},
      {"data\\\\", std::nullopt},
      {"*.exe", std::nullopt},
      {"data\\a?b", std::nullopt},
      {"a\"b", std::nullopt},
      {"a\tb", std::nullopt},
      {"NUL", std::nullopt},
      {"data\\con.txt", std::nullopt},
      {"lpt1", std::nullopt},
      {"UNINS0~1.EXE", std::nullopt},  // a short name: another file, perhaps
      {"a~b.txt", ManifestEntry{"a~b.txt", false}},
      {std::string(MAX_PATH, 'a'), std::nullopt},
      // The user's own, whatever the package once brought.
      {"set.ini", std::nullopt},
      {"data\\SET.INI", std::nullopt},
      {"hw.db", std::nullopt},
      {"korvane.zip", std::nullopt},
      {"set.ini.bak", ManifestEntry{"set.ini.bak", false}},
  };
  // Refusal goes by the form of the path, not by where it would lead: data/../data/x stays inside
  // and is refused all the same. Device names are refused in subfolders and with an extension too,
  // and the user's own files in any folder and any case.
  for (const auto& c : cases) {
    EXPECT_EQ(readManifestLine(c.line), c.entry) << "line: " << c.line;
  }
}

TEST(Manifest, KeepsTheOrderAndTakesEachPathOnce) {
  const std::string text =
      "Korvane.exe\r\n"
      "..\\boot.ini\r\n"
      "data\\\r\n"
      "\r\n"
      "DATA\\config.ini\r\n"
      "data\\config.ini\r\n"
      "korvane.exe\r\n"
      "uninstall.lst";  // no line end after the last
  // Eight lines give four entries. The line leading outside and the empty one are skipped without
  // ending the reading. Paths are compared without case and the first spelling stays, so
  // DATA\config.ini is kept and data\config.ini dropped.
  const std::vector<ManifestEntry> expected{
      {"Korvane.exe", false}, {"data", true}, {"DATA\\config.ini", false}, {"uninstall.lst", false}};
  EXPECT_EQ(readManifest(text), expected);
}

TEST(Removal, NeverThroughALinkAndOnlyWhatTheEntrySays) {
  // This value has every bit set, so testing bits alone would take a missing file for a linked
  // folder. It has to be ruled out first.
  constexpr uint32_t kMissing = INVALID_FILE_ATTRIBUTES;
  constexpr uint32_t kFile = FILE_ATTRIBUTE_ARCHIVE;
  constexpr uint32_t kFolder = FILE_ATTRIBUTE_DIRECTORY;
  // Junctions and symbolic links both carry this attribute.
  constexpr uint32_t kLink = FILE_ATTRIBUTE_REPARSE_POINT;
  const ManifestEntry file{"data\\config.ini", false};
  const ManifestEntry folder{"data\\lang", true};
  const struct {
    const char* what;
    const ManifestEntry& entry;
    uint32_t attributes;
    // True when a folder above the entry is a link. It overrides everything else: even a link is
    // left alone there, because the path no longer leads into the product's own folder.
    bool behindLink;
    Removal removal;
  } cases[] = {
      {"file", file, kFile, false, Removal::kDeleteFile},
      {"read-only file", file, kFile | FILE_ATTRIBUTE_READONLY, false, Removal::kDeleteFile},
      {"folder", folder, kFolder, false, Removal::kRemoveFolder},
      {"missing", file, kMissing, false, Removal::kLeave},
      {"a folder where a file was", file, kFolder, false, Removal::kLeave},
      {"a file where a folder was", folder, kFile, false, Removal::kLeave},
      {"junction named as a folder", folder, kFolder | kLink, false, Removal::kRemoveLink},
      {"folder link named as a file", file, kFolder | kLink, false, Removal::kRemoveLink},
      {"file link", file, kFile | kLink, false, Removal::kRemoveLink},
      {"file in a linked folder", file, kFile, true, Removal::kLeave},
      {"folder in a linked folder", folder, kFolder, true, Removal::kLeave},
      {"link in a linked folder", folder, kFolder | kLink, true, Removal::kLeave},
  };
  // For a link itself the entry's flag does not matter: whether it was listed as file or folder,
  // the link goes and not what it points to.
  for (const auto& c : cases) {
    EXPECT_EQ(removalFor(c.entry, c.attributes, c.behindLink), c.removal) << c.what;
  }
}

class RemoveEntries : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(product); }

  // Makes the folders above the file as well. The stream is a temporary and closes at the end of
  // its statement, so the test does not hold the file open when removal starts.
  void write(const std::string& name, const std::string& content = "x") {
    fs::create_directories((product / name).parent_path());
    std::ofstream(product / name) << content;
  }

  // Goes through the real reader, so a refused line in a test's list is dropped before
  // removeEntries is called.
  std::vector<ManifestEntry> manifest(const std::string& text) { return readManifest(text); }

  ScratchFolder scratch;
  // Has to stay below scratch, since members are initialized in the order they are declared and
  // this one uses scratch's path.
  const fs::path product = scratch.path() / "Korvane";
  // Carried from call to call within a test, so the counts add up.
  RemovedFiles removed;
};

TEST_F(RemoveEntries, RemovesThePackageAndLeavesWhatTheUserAdded) {
  for (const char* name : {"Korvane.exe", "readme.txt", "data/config.ini", "data/lang/en.lng", "data/lang/de.lng",
                           "uninstall.lst"}) {
    write(name);
  }
  write("set.ini", "[user]");
  write("notes.txt");
  write("data/mine.txt");
  write("plugins/extra.dll");
  fs::create_directories(product / "empty");
  const std::string readOnly = (product / "readme.txt").string();
  // Windows does not delete a read-only file until the attribute is cleared, so this one fails if
  // that step is lost.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  // Lies exactly where ..\outside.txt would lead from the product folder.
  std::ofstream(scratch.path() / "outside.txt") << "outside";

  // The folders are listed ahead of what they hold, so removing strictly in the list's order would
  // find them still full. set.ini and ..\outside.txt are refused by the reader, and missing.dll is
  // simply passed over.
  removeEntries(product.string(),
                manifest("Korvane.exe\r\nreadme.txt\r\ndata\\\r\ndata\\config.ini\r\ndata\\lang\\\r\n"
                         "data\\lang\\en.lng\r\ndata\\lang\\de.lng\r\nuninstall.lst\r\nset.ini\r\n"
                         "..\\outside.txt\r\nmissing.dll\r\n"),
                removed);

  // Korvane.exe, readme.txt, data\config.ini, the two .lng files and uninstall.lst.
  EXPECT_EQ(removed.files, 6);
  EXPECT_EQ(removed.folders, 1);  // data\lang; data keeps the user's file
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(product)) {
    left.push_back(fs::relative(entry.path(), product).generic_string());
  }
  // A directory iterator promises no order.
  std::sort(left.begin(), left.end());
  // "empty" stays although nothing is in it: a folder goes only when the list names it.
  const std::vector<std::string> expected{"data",  "data/mine.txt", "empty", "notes.txt", "plugins",
                                          "plugins/extra.dll", "set.ini"};
  EXPECT_EQ(left, expected);
  EXPECT_EQ(readFile(product / "set.ini"), "[user]");
  EXPECT_TRUE(fs::exists(scratch.path() / "outside.txt"));
}

TEST_F(RemoveEntries, LeavesWhatIsNotWhatTheEntrySays) {
  write("data");             // a file where the package had a folder
  write("lang/en.lng");      // a folder where the package had a file
  write("readme.txt");       // a file where the package had a folder above a file

  // The third entry has a file where its parent folder should be, so there is nothing at that path
  // to remove, and readme.txt itself must not suffer for it.
  removeEntries(product.string(), manifest("data\\\r\nlang\r\nreadme.txt\\inner.txt\r\n"), removed);

  EXPECT_EQ(removed.files + removed.folders, 0);
  for (const char* name : {"data", "lang/en.lng", "readme.txt"}) EXPECT_TRUE(fs::exists(product / name)) << name;
}

TEST_F(RemoveEntries, AnotherCallTakesWhatWasInUse) {
  write("unins000.exe");
  write("data/x.txt");
  const std::vector<ManifestEntry> entries = manifest("unins000.exe\r\ndata\\\r\ndata\\x.txt\r\n");
  {
    // Held without sharing, as the first run holds its own program.
    const ScopedHandle held(CreateFileA((product / "unins000.exe").string().c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    // If the file were not really held, the checks below would say nothing about files in use.
    ASSERT_TRUE(held);
    // One file that cannot be deleted does not stop the rest: data\x.txt and then data go in this
    // same call.
    removeEntries(product.string(), entries, removed);
    EXPECT_TRUE(fs::exists(product / "unins000.exe"));
    EXPECT_FALSE(fs::exists(product / "data"));
  }
  // The handle closed with the block above. The entries removed the first time are now missing, so
  // they are left out of the counts.
  removeEntries(product.string(), entries, removed);
  EXPECT_FALSE(fs::exists(product / "unins000.exe"));
  // One file from each call: data\x.txt first, unins000.exe second.
  EXPECT_EQ(removed.files, 2);
  EXPECT_EQ(removed.folders, 1);
}

}  // namespace
