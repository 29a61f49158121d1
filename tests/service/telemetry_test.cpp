// Install reports against the stand-in: the bodies byte for byte, and what
// counts as accepted.
#include <gtest/gtest.h>

#include <string>

#include "service/telemetry.h"
#include "tests/support/standin_client.h"

namespace {

using Telemetry = standin::Test;

TEST_F(Telemetry, StartReport) {
  EXPECT_EQ(reportInstallStart("win"), 0);
  ASSERT_EQ(standin::count(), 1);
  EXPECT_EQ(standin::recorded("method"), "POST");
  EXPECT_EQ(standin::recorded("scheme"), "https");
  EXPECT_EQ(standin::recorded("path"), "/install_start");
  EXPECT_EQ(standin::recorded("header:Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(standin::recorded("body"), "soft=korvane&system=win&lang=en");
}

TEST_F(Telemetry, EndReportSendsValuesUnencoded) {
  const struct {
    int status;
    const char* result;
    int seconds;
    const char* body;
  } cases[] = {
      {0, "success", 37, "soft=korvane&status=0&tm=37&system=win&error=success&lang=en"},
      {0, "success", 0, "soft=korvane&status=0&tm=0&system=win&error=success&lang=en"},
      {1, "Couldn't connect to server [file no exist]", 21,
       "soft=korvane&status=1&tm=21&system=win&error=Couldn't connect to server [file no exist]&lang=en"},
      {1, "TUnzipItem error code05GetLastError():2 size 1200", 5,
       "soft=korvane&status=1&tm=5&system=win&error=TUnzipItem error code05GetLastError():2 size 1200&lang=en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    standin::reset();
    EXPECT_EQ(reportInstallEnd(c.status, c.result, c.seconds, "win"), 0);
    EXPECT_EQ(standin::recorded("path"), "/install_end");
    EXPECT_EQ(standin::recorded("scheme"), "https");
    EXPECT_EQ(standin::recorded("body"), c.body);
  }
}

TEST_F(Telemetry, OverlongResultIsCutToTheBodyLimit) {
  const std::string result(3000, 'e');
  EXPECT_EQ(reportInstallEnd(1, result, 9, "win"), 0);
  const std::string prefix = "soft=korvane&status=1&tm=9&system=win&error=";
  EXPECT_EQ(standin::recorded("body"), prefix + std::string(1023 - prefix.size(), 'e'));
}

TEST_F(Telemetry, OnlyCodeZeroCountsAsAccepted) {
  const struct {
    const char* scenario;
    int result;
  } cases[] = {{"accepted", 0}, {"never_accepted", 1}, {"empty_body", 1}, {"not_found", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::setScenario(std::string("telemetry=") + c.scenario);
    EXPECT_EQ(reportInstallStart("win"), c.result);
    EXPECT_EQ(reportInstallEnd(0, "success", 1, "win"), c.result);
  }
}

}  // namespace
