// Which of the installer's logs go, and when a path the system opened is
// the one that was named.
#include "log/log_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the rules for log names and opened paths on plain strings, without touching a disk.
// logFileName builds a name from date and number; highestLogNumber and logsToRemove read such
// names back and pass over those of another form or program. Called without a program they mean
// the installer's logs. isOpenedPath stands apart from them: it compares the path asked for with
// the one the system reports after opening.
TEST(LogNames, TheOldestGoByDateThenNumberAndNothingElseEver) {
  EXPECT_EQ(logFileName("2027-01-02", 7), "KorvaneSetup 2027-01-02 #007.log");
  // Four of these ten names are logs of the installer, and they are listed out of order so that
  // the result cannot lean on the order of the input.
  const std::vector<std::string> names = {
      "KorvaneSetup 2026-12-31 #002.log", "KorvaneSetup 2027-01-02 #001.log", "KorvaneSetup 2026-12-31 #010.log",
      "KorvaneSetup 2027-01-01 #001.log", "notes.txt",
      // Near misses of our form are someone else's.
      "KorvaneSetup 2027-01-01 #001.log.txt", "korvanesetup 2020-01-01 #001.log", "KorvaneSetup 2020-1-01 #001.log",
      "KorvaneSetup 2020-01-01 #x.log", "KorvaneSetup 2020-01-01 001.log"};
  // Keeping two of the four spares both logs of 2027. The rest come back newest first, so #010
  // stands before #002.
  EXPECT_EQ(logsToRemove(names, 2),
            (std::vector<std::string>{"KorvaneSetup 2026-12-31 #010.log", "KorvaneSetup 2026-12-31 #002.log"}));
  EXPECT_TRUE(logsToRemove(names, 4).empty());
  // Even when no log is kept, the six other names are not offered for removal.
  EXPECT_EQ(logsToRemove(names, 0).size(), 4u);
  // Past #999 the number still counts as a number.
  EXPECT_EQ(logsToRemove({"KorvaneSetup 2027-01-01 #1000.log", "KorvaneSetup 2027-01-01 #999.log"}, 1),
            std::vector<std::string>{"KorvaneSetup 2027-01-01 #999.log"});
  EXPECT_EQ(highestLogNumber(names, "2026-12-31"), 10);
  EXPECT_EQ(highestLogNumber(names, "2027-01-02"), 1);
  // A date without logs gives 0, so counting on from it starts at 1.
  EXPECT_EQ(highestLogNumber(names, "2025-01-01"), 0);
  std::vector<std::string> many;
  for (int i = 1; i <= 40; ++i) many.push_back(logFileName("2027-01-02", i));
  // Without a count, kKeptLogs applies: of 40 logs #011 to #040 stay, and #010 down to #001 go.
  const std::vector<std::string> gone = logsToRemove(many);
  // Stops here on a wrong size, since front() and back() need a vector that is not empty.
  ASSERT_EQ(gone.size(), many.size() - kKeptLogs);
  EXPECT_EQ(gone.front(), logFileName("2027-01-02", 10));
  EXPECT_EQ(gone.back(), logFileName("2027-01-02", 1));
}

TEST(LogNames, EachProgramNumbersAndKeepsItsOwn) {
  EXPECT_EQ(logFileName("2027-01-02", 3, kUninstallLogs), "KorvaneUninstall 2027-01-02 #003.log");
  const std::vector<std::string> names = {"KorvaneSetup 2027-01-02 #009.log", "KorvaneUninstall 2027-01-02 #002.log",
                                          "KorvaneUninstall 2027-01-01 #005.log", "KorvaneUninstaller 2027-01-02 #7.log"};
  // Neither the installer's #009 nor the name starting with KorvaneUninstaller counts here, which
  // leaves #002.
  EXPECT_EQ(highestLogNumber(names, "2027-01-02", kUninstallLogs), 2);
  EXPECT_EQ(highestLogNumber(names, "2027-01-02"), 9);
  // The date outranks the number: #005 of the day before goes, although #002 is the lower number.
  EXPECT_EQ(logsToRemove(names, 1, kUninstallLogs), std::vector<std::string>{"KorvaneUninstall 2027-01-01 #005.log"});
  EXPECT_TRUE(logsToRemove(names, 1).empty()) << "the installer's own one stays";
}

TEST(OpenedPath, OnlyThePathNamedAsTheSystemReportsIt) {
  const struct {
    const char* named;
    const char* opened;
    bool same;
  } cases[] = {
      {"C:\\Logs\\setup.log", "\\\\?\\C:\\Logs\\setup.log", true},
      {"c:\\logs\\SETUP.log", "\\\\?\\C:\\Logs\\setup.log", true},
      {"C:/Logs/setup.log", "\\\\?\\C:\\Logs\\setup.log", true},
      {"\\\\server\\share\\setup.log", "\\\\?\\UNC\\server\\share\\setup.log", true},
      // A junction or a link on the way: the system names where it led.
      {"C:\\Logs\\setup.log", "\\\\?\\C:\\Windows\\System32\\setup.log", false},
      {"C:\\Logs\\setup.log", "\\\\?\\Z:\\tmp\\setup.log", false},
      {"C:\\Logs\\setup.log", "\\\\?\\C:\\Logs\\other.log", false},
      {"C:\\Logs\\setup.log", "\\\\?\\C:\\Logs\\setup.log.txt", false},
      // Only ASCII letters fold: another character refuses.
      {"C:\\\xC3\x89t\xC3\xA9\\setup.log", "\\\\?\\C:\\\xC3\xA9t\xC3\xA9\\setup.log", false},
      {"C:\\\xC3\xA9t\xC3\xA9\\setup.log", "\\\\?\\C:\\\xC3\xA9t\xC3\xA9\\setup.log", true},
      // What is not a whole path as the system reports one.
      {"C:\\Logs\\setup.log", "C:\\Logs\\setup.log", false},
      {"C:\\Logs\\setup.log", "", false},
      {"", "\\\\?\\", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOpenedPath(c.named, c.opened), c.same) << c.named << " opened as " << c.opened;
  }
}

}  // namespace
