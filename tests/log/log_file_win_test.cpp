// The log file under Windows: a new name each run, never over or through
// what is already there.
#include "log/log_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

TEST(LogFile, TakesTheNextFreeNumberAndTouchesNoOtherFile) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  const std::string folder = scratch.path().string() + "\\";
  { std::ofstream(folder + "KorvaneSetup 2026-12-17 #001.log") << "an earlier run"; }
  {
    // Both logs are alive at once: #001 is taken by the file made above, the first log gets #002,
    // and the second must move on to #003.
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
}

TEST(LogFile, ANamedFileIsReplacedAndALinkNeverFollowed) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  // A name outside every ANSI code page.
  const std::string path = scratch.path().string() + "\\\xE6\x97\xA5\xE6\x9C\xAC.log";
  { std::ofstream(std::filesystem::u8path(path)) << "old"; }
  {
    auto log = logFileAt(path);
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->write("new\r\n"));
  }
  EXPECT_EQ(contentOf(path), "new\r\n");

  const std::string target = scratch.file("target.txt");
  const std::string link = scratch.file("link.log");
  { std::ofstream(target) << "someone else's"; }
  // Creating a link can need a privilege the account lacks; the checks on the named file have
  // already run by then.
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), 0)) GTEST_SKIP() << "no symbolic links here";
  {
    auto log = logFileAt(link);
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->write("ours\r\n"));
  }
  // The target keeps its text while the link's name reads as the new log, so that name no longer
  // leads to the target.
  EXPECT_EQ(contentOf(target), "someone else's");
  EXPECT_EQ(contentOf(link), "ours\r\n");
}

}  // namespace
