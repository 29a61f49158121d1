// The job's process-wide face: what the wizard gets from it.
#include "install/install.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The job is process-wide: leave no receiver behind for the next case.
class InstallFace : public ::testing::Test {
 protected:
  // The receiver set by listen() holds a pointer to this fixture, which gtest destroys after each
  // test; left in place, it would be called on a dead object.
  void TearDown() override { Install::instance().onProgress = nullptr; }

  std::vector<std::pair<int32_t, std::string>> received;
  void listen() {
    Install::instance().onProgress = [this](int32_t position, const std::string& text) {
      received.emplace_back(position, text);
    };
  }
};

TEST_F(InstallFace, HandsPositionsOnInTheOrderReported) {
  listen();
  for (int32_t percent : {10, 20, 30}) Install::instance().reportDownloadProgress(percent);
  // Each percentage becomes 5 + percent * 80 / 100, so 10 gives 13 and 30 gives 29.
  const std::vector<std::pair<int32_t, std::string>> expected{{13, ""}, {21, ""}, {29, ""}};
  EXPECT_EQ(received, expected);
}

TEST_F(InstallFace, ProgressWithoutReceiverIsDropped) {
  Install::instance().onProgress = nullptr;
  Install::instance().reportDownloadProgress(40);  // must not throw or crash
}

TEST_F(InstallFace, EveryThreadGetsTheSameObject) {
  std::vector<Install*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element of a vector that no longer grows, so no lock is needed;
    // the joins come before any element is read.
    threads.emplace_back([&seen, i] { seen[i] = &Install::instance(); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<Install*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], &Install::instance());
}

TEST(WizardRequest, TakesTheChosenFolderFromTheProductFolder) {
  // Only one trailing product name is taken off, so a folder of that name inside another of the
  // same name keeps the outer one.
  const struct {
    const char* productFolder;
    const char* chosenFolder;
  } cases[] = {
      {"C:\\Program Files (x86)\\Korvane", "C:\\Program Files (x86)"},
      {"D:\\\\Korvane", "D:\\"},  // a root keeps its backslash
      {"E:\\Korvane\\Korvane", "E:\\Korvane"},
      {"E:\\Other", "E:\\Other"},  // not made by productFolderOf: taken as it is
  };
  for (const auto& c : cases) {
    const InstallRequest request = wizardRequest(c.productFolder);
    EXPECT_EQ(request.chosenFolder, c.chosenFolder) << c.productFolder;
    EXPECT_EQ(request.productFolder, c.productFolder);
  }
  const InstallRequest request = wizardRequest("C:\\Apps\\Korvane");
  EXPECT_EQ(request.product.name, "Korvane");
  EXPECT_EQ(request.product.version, "9.2.190");
  EXPECT_EQ(request.fallbackAddress, fallbackPackageAddress());
  // A request from the wizard permits all three optional steps; the job leaves out those whose
  // flag is off.
  EXPECT_TRUE(request.may.sendReports && request.may.endRunningCopies && request.may.createLinks);
}

}  // namespace
