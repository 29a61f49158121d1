#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "install/install.h"

namespace {

// The job is process-wide: leave no receiver behind for the next case.
class InstallJob : public ::testing::Test {
 protected:
  void TearDown() override { Install::instance().onProgress = nullptr; }

  std::vector<std::pair<int32_t, std::string>> received;
  void listen() {
    Install::instance().onProgress = [this](int32_t position, const std::string& text) {
      received.emplace_back(position, text);
    };
  }
};

TEST_F(InstallJob, MapsPercentagesToPositionsFiveToEightyFive) {
  const struct {
    int32_t percent;
    int32_t position;
  } cases[] = {{0, 5}, {1, 5}, {2, 6}, {10, 13}, {50, 45}, {99, 84}, {100, 85}};
  listen();
  for (const auto& c : cases) {
    received.clear();
    Install::instance().reportDownloadProgress(c.percent);
    ASSERT_EQ(received.size(), 1u) << c.percent;
    EXPECT_EQ(received[0].first, c.position) << c.percent << "%";
    EXPECT_EQ(received[0].second, "");
  }
}

TEST_F(InstallJob, HandsPositionsOnInTheOrderReported) {
  listen();
  for (int32_t percent : {10, 20, 30}) Install::instance().reportDownloadProgress(percent);
  const std::vector<std::pair<int32_t, std::string>> expected{{13, ""}, {21, ""}, {29, ""}};
  EXPECT_EQ(received, expected);
}

TEST_F(InstallJob, ProgressWithoutReceiverIsDropped) {
  Install::instance().onProgress = nullptr;
  Install::instance().reportDownloadProgress(40);  // must not throw or crash
}

TEST_F(InstallJob, EveryThreadGetsTheSameObject) {
  std::vector<Install*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &Install::instance(); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<Install*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], &Install::instance());
}

}  // namespace

namespace {

TEST(EndReportText, NamesTheTemporaryFolderOnlyAsTEMP) {
  const std::string temp = "C:\\users\\Alice Smith\\AppData\\Local\\Temp\\";
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"OpenZip error code 02 " + temp + "Ab12Cd34Ef56.zip Couldn't create/open file",
       "OpenZip error code 02 %TEMP%\\Ab12Cd34Ef56.zip Couldn't create/open file"},
      // As Windows compares paths: the letters' case does not matter.
      {"x C:\\USERS\\alice smith\\appdata\\local\\TEMP\\p.zip", "x %TEMP%\\p.zip"},
      {temp + "a.zip " + temp + "b.zip", "%TEMP%\\a.zip %TEMP%\\b.zip"},
      {"download error [file no exist]", "download error [file no exist]"},
      // The folder without its last backslash is another text.
      {"C:\\users\\Alice Smith\\AppData\\Local\\Temp", "C:\\users\\Alice Smith\\AppData\\Local\\Temp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withTemporaryFolderHidden(c.text, temp), c.expected) << c.text;
  }
  EXPECT_EQ(withTemporaryFolderHidden("a\\b", ""), "a\\b");
}

}  // namespace
