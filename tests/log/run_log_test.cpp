// The run's log lines: their time, their text kept valid UTF-8 and on one
// line, the size limit, and several threads writing at once.
#include "log/run_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Runs RunLog against a string instead of a file, and with a clock each test supplies, so that the
// exact bytes can be compared. Text goes in through line or the callable from lineFunction, gets
// its time and line end, and arrives at the sink's write. The tests keep the string themselves
// because the log takes ownership of the sink.
class Memory : public LogSink {
 public:
  // Only a reference is kept, so the string has to be declared before the log and outlive it.
  explicit Memory(std::string& into) : into_(into) {}
  bool write(std::string_view bytes) override {
    into_.append(bytes);
    return true;
  }

 private:
  std::string& into_;
};

TEST(RunLog, EachLineHasItsTimeSinceTheStart) {
  std::string written;
  int64_t now = 0;
  // The clock reads now through a reference, so setting the variable between two lines moves the
  // time. It counts milliseconds: 12345 is logged as 12.345, padded to ten columns.
  RunLog log(std::make_unique<Memory>(written), [&now] { return now; });
  log.line("installer 1.0");
  now = 12345;
  log.lineFunction()("step download: ok");
  now = 1234567;
  log.line("");
  EXPECT_EQ(written,
            "     0.000 installer 1.0\r\n"
            "    12.345 step download: ok\r\n"
            "  1234.567 \r\n");
  // The count covers the time and the line end too, not just the text.
  EXPECT_EQ(log.written(), written.size());
}

TEST(RunLog, KeepsEveryLineValidUtf8AndOnOneLine) {
  // Bad bytes are replaced one for one, so the three bytes ED A0 80 give three marks. Control
  // characters become \x and two hex digits. The last text is given its length, 11, because it
  // would otherwise end at its nul.
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xC3\xA9t\xC3\xA9", "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // An ANSI byte that slipped through, a cut sequence, an overlong form,
      // a surrogate: each stray byte is U+FFFD.
      {"caf\xE9", "caf\xEF\xBF\xBD"},
      {"\xE6\x97", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A text cannot start a line of its own.
      {"a\r\n   0.000 forged", "a\\x0D\\x0A   0.000 forged"},
      {std::string("tab\tnul\0end", 11), "tab\\x09nul\\x00end"},
  };
  for (const auto& c : cases) EXPECT_EQ(logSafe(c.text), c.logged) << c.text;
}

TEST(RunLog, NamesTheUsersFoldersOnlyByTheirNamesOnceToldThem) {
  std::string written;
  RunLog log(std::make_unique<Memory>(written), [] { return 0; });
  log.line("silent installation into C:\\Users\\Bob\\Games");
  // The second folder lies inside the first, yet a path there must come out as %TEMP%: the longer
  // match wins, not the one listed first. Case is ignored, and lines already written keep their
  // paths.
  log.hideUserFolders({{"C:\\Users\\Bob\\", "%USERPROFILE%\\"},
                       {"C:\\Users\\Bob\\AppData\\Local\\Temp\\", "%TEMP%\\"}});
  log.line("silent installation into c:\\users\\bob\\Games");
  log.lineFunction()("package file: C:\\Users\\Bob\\AppData\\Local\\Temp\\Ab12.zip");
  EXPECT_EQ(written,
            "     0.000 silent installation into C:\\Users\\Bob\\Games\r\n"
            "     0.000 silent installation into %USERPROFILE%\\Games\r\n"
            "     0.000 package file: %TEMP%\\Ab12.zip\r\n");
}

TEST(RunLog, StopsAtItsLimitWithALineThatSaysSo) {
  std::string written;
  RunLog log(std::make_unique<Memory>(written), [] { return int64_t{0}; });
  const std::string big(1000, 'x');
  // Each line takes 1013 bytes with its time and line end, about 5 MB in all. That total must stay
  // above kLimit for the test to reach the limit.
  for (int i = 0; i < 5000; ++i) log.line(big);
  EXPECT_LE(written.size(), RunLog::kLimit);
  EXPECT_GT(written.size(), RunLog::kLimit - 2000);
  const std::string last = "(the log is full: what follows is left out)\r\n";
  // Without this check the subtraction below would wrap around on a log shorter than the notice.
  ASSERT_GE(written.size(), last.size());
  EXPECT_EQ(written.substr(written.size() - last.size()), last);
  const size_t before = written.size();
  log.line("more");
  EXPECT_EQ(written.size(), before);
}

TEST(RunLog, LinesFromSeveralThreadsStayWhole) {
  std::string written;
  RunLog log(std::make_unique<Memory>(written), [] { return int64_t{0}; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.line(std::string(50, static_cast<char>('a' + t)));
    });
  }
  // The string may be read only after every writer has finished.
  for (std::thread& thread : threads) thread.join();
  const std::string prefix = "     0.000 ";
  size_t lines = 0;
  for (size_t at = 0; at < written.size(); ++lines) {
    const size_t end = written.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = written.substr(at, end - at);
    // 50 equal letters behind the time prove a line whole; two lines run together would break the
    // length or mix the letters.
    ASSERT_EQ(line.size(), prefix.size() + 50) << line;
    EXPECT_EQ(line.substr(prefix.size()), std::string(50, line.back()));
    at = end + 2;
  }
  // 4 threads with 200 lines each: none is lost.
  EXPECT_EQ(lines, 800u);
}

TEST(RunLog, WithoutAFileWritesNothing) {
  RunLog log(nullptr);
  log.line("nobody reads this");
  EXPECT_FALSE(log.writing());
  EXPECT_EQ(log.written(), 0u);
}

}  // namespace
