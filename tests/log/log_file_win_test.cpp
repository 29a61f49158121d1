// The log file under Windows: a new name each run, never over or through
// what is already there; the oldest of the installer's own going; and a
// file named by /LOG= opened only where it was named.
#include "log/log_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "log/log_names.h"
#include "tests/support/scratch.h"

namespace {

// Drives newLogFile and logFileAt in a real scratch folder and reads the results back. Each log
// lives in an inner block, so it is gone before contentOf opens the file by its UTF-8 path.
// Reading is binary, so line ends are compared byte for byte, and a file that cannot be opened
// reads as empty text.
std::string contentOf(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The newest log has the highest number, also once older ones are gone:
// a free lower number is not taken.
TEST(LogFile, TakesTheNumberAfterTheHighestAndTouchesNoOtherFile) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  const std::string folder = scratch.path().string() + "\\";
  { std::ofstream(folder + "KorvaneSetup 2026-12-17 #001.log") << "an earlier run"; }
  { std::ofstream(folder + "KorvaneSetup 2026-12-16 #007.log") << "the day before"; }
  {
    auto first = newLogFile(folder, "2026-12-17");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->write("line one\r\n"));
    auto second = newLogFile(folder, "2026-12-17");
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->write("line two\r\n"));
  }
  EXPECT_EQ(contentOf(folder + "KorvaneSetup 2026-12-17 #001.log"), "an earlier run");
  EXPECT_EQ(contentOf(folder + "KorvaneSetup 2026-12-17 #002.log"), "line one\r\n");
  EXPECT_EQ(contentOf(folder + "KorvaneSetup 2026-12-17 #003.log"), "line two\r\n");
  std::filesystem::remove(folder + "KorvaneSetup 2026-12-17 #001.log");
  std::string made;
  EXPECT_TRUE(newLogFile(folder, "2026-12-17", &made));
  EXPECT_EQ(made, "KorvaneSetup 2026-12-17 #004.log");
}

TEST(LogFile, TheNewestThirtyStayAndNothingElseGoes) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  const std::string folder = scratch.path().string() + "\\";
  for (int day = 1; day <= 3; ++day) {
    for (int number = 1; number <= 12; ++number) {
      std::ofstream(folder + logFileName("2026-12-0" + std::to_string(day), number)) << "a run";
    }
  }
  { std::ofstream(folder + "KorvaneSetup notes.log") << "not a log of a run"; }
  // The run's own, however old its name, stays.
  removeOldLogs(folder, logFileName("2026-12-01", 1));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left.size(), kKeptLogs + 2);
  EXPECT_TRUE(left.count("KorvaneSetup notes.log"));
  EXPECT_TRUE(left.count(logFileName("2026-12-01", 1)));
  EXPECT_TRUE(left.count(logFileName("2026-12-03", 12)));
  EXPECT_TRUE(left.count(logFileName("2026-12-01", 7)));
  EXPECT_FALSE(left.count(logFileName("2026-12-01", 6)));
}

TEST(LogFile, ANamedFileIsEmptiedThroughItsHandle) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  // A name outside every ANSI code page.
  const std::string path = scratch.path().string() + "\\\xE6\x97\xA5\xE6\x9C\xAC.log";
  { std::ofstream(std::filesystem::u8path(path)) << "an older and longer log"; }
  std::string why;
  {
    auto log = logFileAt(path, why);
    ASSERT_TRUE(log) << why;
    ASSERT_TRUE(log->write("new\r\n"));
  }
  EXPECT_EQ(contentOf(path), "new\r\n");
  // Made when missing, through a relative name too.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  {
    auto log = logFileAt("made.log", why);
    EXPECT_TRUE(log) << why;
  }
  std::filesystem::current_path(saved);
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "made.log"));
}

TEST(LogFile, ANamedFileThatLeadsElsewhereIsRefusedAndLeftAsItWas) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path() / "folder");
  const std::string target = scratch.file("target.txt");
  { std::ofstream(target) << "someone else's"; }
  std::string why;

  // A second name of a file that lives elsewhere.
  const std::string hard = scratch.file("hard.log");
  ASSERT_TRUE(CreateHardLinkA(hard.c_str(), target.c_str(), nullptr));
  EXPECT_FALSE(logFileAt(hard, why));
  EXPECT_NE(why.find("hard link"), std::string::npos) << why;
  EXPECT_EQ(contentOf(target), "someone else's");

  EXPECT_FALSE(logFileAt(scratch.file("folder"), why));
  EXPECT_FALSE(logFileAt(scratch.file("missing\\setup.log"), why));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing"));

}

// Where the system makes symbolic links (Wine 8 does not: the test bed's
// links to and above a log are its Unix ones, in the end-to-end cases).
TEST(LogFile, ANamedSymbolicLinkIsRefused) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  const std::string target = scratch.file("target.txt");
  { std::ofstream(target) << "someone else's"; }
  std::string why;
  const std::string link = scratch.file("link.log");
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) ||
      GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic links here";
  }
  EXPECT_FALSE(logFileAt(link, why));
  EXPECT_EQ(contentOf(target), "someone else's");
}

}  // namespace
