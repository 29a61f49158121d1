// Install reports against the stand-in: the bodies byte for byte, and what
// counts as accepted.
#include <gtest/gtest.h>

#include <string>

#include "service/telemetry.h"
#include "tests/support/standin_client.h"

namespace {

using Telemetry = standin::Test;

TEST_F(Telemetry, StartReport) {
  EXPECT_TRUE(reportInstallStart("win").ok());
  ASSERT_EQ(standin::count(), 1);
  EXPECT_EQ(standin::recorded("method"), "POST");
  EXPECT_EQ(standin::recorded("scheme"), "https");
  EXPECT_EQ(standin::recorded("path"), "/install_start");
  EXPECT_EQ(standin::recorded("header:Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(standin::recorded("body"), "soft=korvane&system=win&lang=en");
}

TEST_F(Telemetry, EndReportSendsEveryValueFormEncoded) {
  const struct {
    int status;
    const char* result;
    int seconds;
    const char* body;
  } cases[] = {
      {0, "success", 37, "soft=korvane&status=0&tm=37&system=win&error=success&lang=en"},
      {0, "success", 0, "soft=korvane&status=0&tm=0&system=win&error=success&lang=en"},
      {1, "Couldn't connect to server [file no exist]", 21,
       "soft=korvane&status=1&tm=21&system=win&error=Couldn%27t+connect+to+server+%5Bfile+no+exist%5D&lang=en"},
      {1, "TUnzipItem error code05GetLastError():2 size 1200", 5,
       "soft=korvane&status=1&tm=5&system=win&error=TUnzipItem+error+code05GetLastError%28%29%3A2+size+1200&lang=en"},
      // A path could otherwise add fields of its own, or change this one.
      {1, "OpenZip error code 02 %TEMP%\\a&status=0&b=c+d.zip", 3,
       "soft=korvane&status=1&tm=3&system=win&error=OpenZip+error+code+02+%25TEMP%25%5Ca%26status%3D0%26b%3Dc%2Bd.zip"
       "&lang=en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    standin::reset();
    EXPECT_TRUE(reportInstallEnd(c.status, c.result, c.seconds, "win").ok());
    EXPECT_EQ(standin::recorded("path"), "/install_end");
    EXPECT_EQ(standin::recorded("scheme"), "https");
    EXPECT_EQ(standin::recorded("body"), c.body);
  }
}

TEST_F(Telemetry, OverlongResultIsCutToTheBodyLimitBetweenEscapes) {
  const std::string prefix = "soft=korvane&status=1&tm=9&system=win&error=";
  const std::string last = "&lang=en";
  EXPECT_TRUE(reportInstallEnd(1, std::string(3000, 'e'), 9, "win").ok());
  EXPECT_EQ(standin::recorded("body"), prefix + std::string(1023 - prefix.size() - last.size(), 'e') + last);
  // Three bytes an escape: the cut falls before the one that would not fit.
  standin::reset();
  EXPECT_TRUE(reportInstallEnd(1, std::string(3000, '&'), 9, "win").ok());
  const size_t escapes = (1023 - prefix.size() - last.size()) / 3;
  std::string expected = prefix;
  for (size_t i = 0; i < escapes; ++i) expected += "%26";
  EXPECT_EQ(standin::recorded("body"), expected + last);
}

TEST_F(Telemetry, OnlyCodeZeroCountsAsAccepted) {
  const struct {
    const char* scenario;
    ErrorCode result;
  } cases[] = {{"accepted", ErrorCode::kOk},
               {"never_accepted", ErrorCode::kServiceRefused},
               {"empty_body", ErrorCode::kServiceRefused},
               {"not_found", ErrorCode::kServiceRefused}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::setScenario(std::string("telemetry=") + c.scenario);
    EXPECT_EQ(reportInstallStart("win").code, c.result);
    EXPECT_EQ(reportInstallEnd(0, "success", 1, "win").code, c.result);
  }
}

}  // namespace
