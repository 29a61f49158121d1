// The request the wizard's run makes: the folder goes one way, the chosen
// folder in and the product folder made from it once.
#include "install/install.h"

#include <gtest/gtest.h>

namespace {

TEST(WizardRequest, MakesTheProductFolderFromTheChosenFolder) {
  const struct {
    const char* chosenFolder;
    const char* productFolder;
  } cases[] = {
      {"C:\\Program Files (x86)", "C:\\Program Files (x86)\\Korvane"},
      {"D:\\", "D:\\\\Korvane"},  // a root keeps its backslash; Windows takes the second
      {"E:\\Korvane", "E:\\Korvane\\Korvane"},
  };
  for (const auto& c : cases) {
    const InstallRequest request = wizardRequest(c.chosenFolder);
    EXPECT_EQ(request.chosenFolder, c.chosenFolder);
    EXPECT_EQ(request.productFolder, c.productFolder);
  }
  const InstallRequest request = wizardRequest("C:\\Apps");
  EXPECT_EQ(request.product.name, "Korvane");
  EXPECT_EQ(request.product.version, "9.2.190");
  EXPECT_EQ(request.fallbackAddress, fallbackPackageAddress());
  EXPECT_TRUE(request.may.sendReports && request.may.endRunningCopies && request.may.createLinks);
}

}  // namespace
