// Entry names as an attacker would pick them: whatever the name, what is
// left must stay under the base folder.
#include "extract/entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  const char* name;
  const char* safe;
};

TEST(EntryName, MadeSafe) {
  const NameCase cases[] = {
      {"../x.dll", "x.dll"},
      {"../../x.dll", "x.dll"},
      {"sub/../../x.dll", "x.dll"},
      {"C:\\x.dll", "x.dll"},
      {"sub/../lib/y.dll", "lib\\y.dll"},
      {"c:x.dll", "x.dll"},
      {"C:/../x.dll", "x.dll"},
      {"/etc/x.dll", "etc\\x.dll"},
      {"\\\\server\\share\\x.dll", "server\\share\\x.dll"},
      {"..\\..\\Windows\\x.dll", "Windows\\x.dll"},
      {"a/..\\b/../c.dll", "c.dll"},
      {"a/b/..", ""},  // a ".." at the end counts too: "a/b/.." is no name under a/
      {"..", ""},
      {"../", ""},
      {"a//b\\\\c.dll", "a\\b\\c.dll"},
      {"lib/", "lib"},
      {"..x/y../z..", "..x\\y..\\z.."},
      {"a/.../b", "a\\...\\b"},
      {"Korvane.exe", "Korvane.exe"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(makeSafeEntryName(c.name, '\\'), c.safe) << "name: " << c.name;
  }
  EXPECT_EQ(makeSafeEntryName("sub\\../lib\\y.dll", '/'), "lib/y.dll");
}

struct SafetyCase {
  const char* name;
  bool safe;
};

TEST(EntryName, RefusedWhenItWouldLeaveTheFolderOrNameSomethingElse) {
  const SafetyCase cases[] = {
      {"x.dll", true},
      {"", true},
      {"lib\\x.dll", true},
      {"lib/x.dll", true},
      {"a..b/...", true},
      {"CONSOLE.dll", true},
      {"COM10", true},
      {"nulls.txt", true},
      {"..\\x.dll", false},
      {"a/../x.dll", false},
      {"a/..", false},
      {"/x.dll", false},
      {"\\x.dll", false},
      {"NUL", false},
      {"sub\\con.txt", false},
      {"aux/x.dll", false},
      {"COM1", false},
      {"lpt9.log", false},
      {"CON .dll", false},
      {"prn:stream", false},
      {"conin$", false},
      {"COM\xB9", false},          // superscript one, Western code page
      {"lpt\xC2\xB2.txt", false},  // superscript two, UTF-8
      // Streams: the file itself, or a stream of it.
      {"Korvane.exe::$DATA", false},
      {"Korvane.exe:x", false},
      {"lib/x.dll:", false},
      {":x", false},
      // Characters no Windows name holds.
      {"a<b.txt", false},
      {"a>b.txt", false},
      {"a\"b.txt", false},
      {"a|b.txt", false},
      {"what?.txt", false},
      {"lib/*.dll", false},
      {"tab\tname", false},
      {"line\x1F", false},
      {"del\x7F.txt", true},
      // Short-name forms stand for another file of the folder.
      {"KORVAN~1.EXE", false},
      {"korvan~1.exe", false},
      {"lib/UNINS0~1.EXE", false},
      {"A~1", false},
      {"ABCDEF~123.D", false},
      {"KORVAN~1.EXE.", false},
      {"KORVAN~1.EXE ", false},
      {"PROGRA~1/x.dll", false},
      {"\xC3\xA4" "bcdef~1.txt", false},  // six characters in UTF-8
      // ...and names that only look a little like them stay.
      {"a~b.txt", true},
      {"file~10.dat.old", true},
      {"ABCDEFG~1.EXE", true},
      {"~1.txt", true},
      {"KORVAN~.EXE", true},
      {"KORVAN~1.EXEC", true},
      {"KORVAN~1X.EXE", true},
      {"backup~", true},
  };
  for (const SafetyCase& c : cases) {
    EXPECT_EQ(isSafeEntryName(c.name), c.safe) << "name: " << c.name;
  }
}

}  // namespace

#include "extract/files.h"

namespace {

// A folder on the way to an entry is used only when it is itself: what a
// junction, a symbolic link or a mount point looks like to the extraction.
TEST(FolderOnTheWay, OnlyARealFolderIsUsed) {
  const struct {
    const char* what;
    uint32_t attributes;
    bool used;
  } cases[] = {
      {"folder", files::kFolder, true},
      {"hidden system folder", files::kFolder | files::kHidden | files::kSystem, true},
      {"junction or mount point", files::kFolder | files::kReparsePoint, false},
      {"system junction", files::kFolder | files::kSystem | files::kReparsePoint, false},
      {"file", files::kArchive, false},
      {"file link", files::kArchive | files::kReparsePoint, false},
      {"nothing there", files::kNoAttributes, false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::isRealFolder(c.attributes), c.used) << c.what;
}

}  // namespace
