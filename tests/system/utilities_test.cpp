// The small file and process utilities against the prefix's file system and
// process table.
#include "system/utilities.h"
#include "system/desktop_user_internal.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <set>
#include <string>

#include "base/win_handles.h"
#include "tests/support/scratch.h"
#include "tests/system/helpers.h"

namespace {

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The test bed runs Wine under LANG=C.UTF-8, which it takes for US English.
TEST(PreferredUiLanguages, NamesTheUsersLanguagesMostPreferredFirst) {
  const std::vector<std::string> languages = preferredUiLanguages();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages.front(), "en-US");
  for (const std::string& language : languages) EXPECT_FALSE(language.empty());
}

TEST(PathExists, IsTrueForFilesFoldersAndDriveRoots) {
  ScratchFolder scratch;
  writeFile(scratch.file("file.txt"), "x");
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {scratch.path().string(), true},
      {scratch.file("file.txt"), true},
      {"C:\\", true},
      {scratch.file("missing.txt"), false},
      {scratch.file("missing\\file.txt"), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pathExists(c.path), c.exists) << c.path;
}

// A file of `size` bytes that takes no room (the bytes are never written).
void makeSparseFile(const std::string& path, long long size) {
  const ScopedHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  LARGE_INTEGER end;
  end.QuadPart = size;
  ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file.get()));
}

TEST(FileSize, GivesTheSizeOrZeroWhenItCannotOrDoesNotFit) {
  ScratchFolder scratch;
  writeFile(scratch.file("empty"), "");
  writeFile(scratch.file("five"), "12345");
  const struct {
    const char* name;
    long long size;  // < 0: no such file
    uint32_t expected;
  } cases[] = {
      {"missing", -1, 0},
      {"empty", 0, 0},
      {"five", 5, 5},
      {"largest", 0xFFFFFFFFLL, 0xFFFFFFFFu},
      // The C runtime's 32-bit size would keep only the low bits: 0 and 1 GiB.
      {"four GiB", 0x100000000LL, 0},
      {"five GiB", 0x140000000LL, 0},
  };
  for (const auto& c : cases) {
    if (c.size > 5) makeSparseFile(scratch.file(c.name), c.size);
    EXPECT_EQ(fileSize(scratch.file(c.name)), c.expected) << c.name;
  }
}

TEST(WriteWholeFile, CreatesOrReplacesTheWholeFile) {
  ScratchFolder scratch;
  const std::string fresh = scratch.file(".lifile");
  EXPECT_TRUE(writeWholeFile(fresh, "09", 2));
  EXPECT_EQ(readFile(fresh), "09");

  const std::string existing = scratch.file("existing");
  writeFile(existing, "a longer content than two bytes");
  EXPECT_TRUE(writeWholeFile(existing, "09", 2));
  EXPECT_EQ(readFile(existing), "09");

  EXPECT_TRUE(writeWholeFile(existing, nullptr, 0));
  EXPECT_EQ(readFile(existing), "");
}

// A name planted where the probe goes is replaced, never written through:
// here another name of a file elsewhere (a hard link).
TEST(WriteWholeFile, NeverWritesThroughWhatIsPlantedAtTheName) {
  ScratchFolder scratch;
  const std::string elsewhere = scratch.file("elsewhere.dll");
  writeFile(elsewhere, "someone else's");
  const std::string probe = scratch.file(".lifile");
  ASSERT_TRUE(CreateHardLinkA(probe.c_str(), elsewhere.c_str(), nullptr));
  EXPECT_TRUE(writeWholeFile(probe, "09", 2));
  EXPECT_EQ(readFile(probe), "09");
  EXPECT_EQ(readFile(elsewhere), "someone else's");
}

TEST(WriteWholeFile, FailsWithoutCreatingAnythingWhereItCannotWrite) {
  ScratchFolder scratch;
  EXPECT_FALSE(writeWholeFile(scratch.file("missing\\.lifile"), "09", 2));
  EXPECT_FALSE(pathExists(scratch.file("missing")));

  // Held open by another handle that shares nothing.
  const std::string held = scratch.file("held");
  writeFile(held, "kept");
  {
    const ScopedHandle holder(
        CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_FALSE(writeWholeFile(held, "09", 2));
  }
  EXPECT_EQ(readFile(held), "kept");
}

TEST(RandomName, DrawsLettersAndDigitsThatNobodyCanForetell) {
  // Names made in the same second differ: nothing about the clock (or the
  // last name) tells the next one.
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = randomName(12);
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
              std::string::npos)
        << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 200u);
  EXPECT_EQ(randomName(0), "");
  EXPECT_EQ(randomName(-3), "");
}

// The product's folder under a "Program Files (x86)" of the scratch folder,
// with a decoy "Program.exe" beside that: an unquoted command line would start
// the decoy.
class LaunchProgram : public ::testing::Test {
 protected:
  LaunchProgram() {
    systest::copyChild(product);
    systest::copyChild(decoy);
  }
  // Every start of the copy, once it has finished.
  std::vector<systest::ChildRun> runsOf(const std::string& program) const {
    EXPECT_TRUE(systest::waitFor([&] { return !systest::isRunning("Korvane.exe"); }));
    EXPECT_TRUE(systest::waitFor([&] { return !systest::isRunning("Program.exe"); }));
    return systest::runsOf(program);
  }

  ScratchFolder scratch;
  const std::string folder = scratch.file("Program Files (x86)\\Korvane");
  const std::string product = folder + "\\Korvane.exe";
  const std::string decoy = scratch.file("Program.exe");
};

TEST_F(LaunchProgram, StartsExactlyTheProgramInTheGivenFolder) {
  ASSERT_TRUE(launchProgram(product, folder));
  ASSERT_TRUE(systest::waitFor([&] { return !systest::runsOf(product).empty(); }));
  const auto runs = runsOf(product);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandLine, "\"" + product + "\"");
  EXPECT_EQ(runs[0].folder, folder);
  EXPECT_TRUE(runsOf(decoy).empty());
}

TEST_F(LaunchProgram, FailsForAMissingProgramOrAQuoteInThePath) {
  EXPECT_FALSE(launchProgram(folder + "\\Missing.exe", folder));
  // Would run the decoy with arguments if the quote went through.
  EXPECT_FALSE(launchProgram(scratch.file("Program\" \"x"), folder));
  EXPECT_TRUE(runsOf(decoy).empty());
  EXPECT_TRUE(runsOf(product).empty());
}

TEST_F(LaunchProgram, StartsAsTheDesktopUserOrNotAtAll) {
  // The route: the token of the process behind the shell window (in the
  // test prefix a stand-in shell's). No shell window: nothing starts, and
  // nothing falls back to our own token.
  ASSERT_NE(GetShellWindow(), nullptr) << "the test bed runs a stand-in desktop shell";
  EXPECT_FALSE(startWithTokenOfWindow(nullptr, "\"" + product + "\"", folder));
  EXPECT_TRUE(runsOf(product).empty());
  ASSERT_TRUE(startWithTokenOfWindow(GetShellWindow(), "\"" + product + "\" --argument", folder));
  ASSERT_TRUE(systest::waitFor([&] { return !systest::runsOf(product).empty(); }));
  const auto runs = runsOf(product);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandLine, "\"" + product + "\" --argument");
  EXPECT_EQ(runs[0].folder, folder);
}

// The shell's token must be the user's own on this desktop: an elevated
// one would hand administrator rights on, another session's would start
// the program on someone else's desktop.
TEST(DesktopUserToken, OnlyAnUnelevatedTokenOfOurSession) {
  const struct {
    const char* what;
    TokenFacts facts;
    bool may;
  } cases[] = {
      {"the user's own", {true, 1, 1, false}, true},
      {"in session 0 with us", {true, 0, 0, false}, true},
      {"elevated", {true, 1, 1, true}, false},
      {"another session", {true, 2, 1, false}, false},
      {"another session, elevated", {true, 0, 1, true}, false},
      {"unreadable", {false, 1, 1, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayStartWithToken(c.facts), c.may) << c.what;
}

TEST_F(LaunchProgram, NothingStartsWithTheTokenOfAnElevatedProcess) {
  // Our own window: the tests run elevated, as the installer does.
  const HWND window = CreateWindowExA(0, "STATIC", "elevated", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(startWithTokenOfWindow(window, "\"" + product + "\"", folder));
  DestroyWindow(window);
  EXPECT_TRUE(runsOf(product).empty());
}

TEST_F(LaunchProgram, HandsNoHandleToTheProgram) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
  const ScopedHandle reader(readEnd);
  ScopedHandle writer(writeEnd);

  systest::setLingering(product, true);
  ASSERT_TRUE(launchProgram(product, folder));
  ASSERT_TRUE(systest::waitFor([&] { return !systest::runsOf(product).empty(); }));
  // With our end closed, the pipe is broken unless the program holds a copy.
  writer.reset();
  EXPECT_FALSE(PeekNamedPipe(reader.get(), nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  systest::setLingering(product, false);
  EXPECT_EQ(runsOf(product).size(), 1u);
}

}  // namespace
