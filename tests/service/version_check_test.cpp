// The version check against the stand-in: what is sent, and what each kind
// of answer does to the caller's address and version.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/standin_client.h"
#include "service/version_check.h"

namespace {

using VersionCheck = standin::Test;

constexpr char kUntouched[] = "untouched";
constexpr char kPackage[] = "<package>";  // stands for the stand-in's package address

TEST_F(VersionCheck, PostsTheFixedFormToGetversion) {
  std::string address, version;
  ASSERT_TRUE(checkVersion(address, version).ok());
  ASSERT_EQ(standin::count(), 1);
  EXPECT_EQ(standin::recorded("method"), "POST");
  EXPECT_EQ(standin::recorded("path"), "/getversion");
  EXPECT_EQ(standin::recorded("scheme"), "http");
  EXPECT_EQ(standin::recorded("header:Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(standin::recorded("header:Content-Length"), "41");
  EXPECT_EQ(standin::recorded("body"), "soft=korvane&en=en&myver=0.0.0&sysver=win");
  EXPECT_FALSE(standin::hasHeader("User-Agent"));
  EXPECT_FALSE(standin::hasHeader("Cookie"));
}

TEST_F(VersionCheck, EachAnswerShape) {
  const struct {
    const char* scenario;
    ErrorCode result;
    const char* address;
    const char* version;
  } cases[] = {
      {"accepted", ErrorCode::kOk, kPackage, "9.2.190"},
      {"nested_code", ErrorCode::kOk, kPackage, "9.2.190"},
      {"upper_case", ErrorCode::kOk, "", "9.2.190"},  // replaced below: the address as sent
      {"code_not_first", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"quoted_code", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"space_after_colon", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"no_comma", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"never_accepted", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"error_code", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"empty_body", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"not_found", ErrorCode::kServiceRefused, kUntouched, kUntouched},
      {"escaped_slashes", ErrorCode::kOk, "", "9.2.190"},
      {"off_host", ErrorCode::kOk, "", "9.2.190"},
      {"http_address", ErrorCode::kOk, "", "9.2.190"},
      {"host_suffix", ErrorCode::kOk, "", "9.2.190"},
      {"userinfo_trick", ErrorCode::kOk, "", "9.2.190"},
      {"empty_address", ErrorCode::kOk, "", "9.2.190"},
      {"missing_address", ErrorCode::kOk, "", "9.2.190"},
      {"missing_version", ErrorCode::kOk, kPackage, ""},
      {"repeated_markers", ErrorCode::kOk, kPackage, "9.2.190"},
      {"backslash_quote", ErrorCode::kServiceRefused, kUntouched, kUntouched},  // "9.2\\" is no version
      {"long_version", ErrorCode::kServiceRefused, kUntouched, kUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::setScenario(std::string("getversion=") + c.scenario);
    std::string address = kUntouched, version = kUntouched;
    EXPECT_EQ(checkVersion(address, version).code, c.result);
    std::string expected = c.address == std::string(kPackage) ? standin::packageAddress() : c.address;
    if (c.scenario == std::string("upper_case")) {
      expected = "HTTPS://LOCALHOST" + standin::packageAddress().substr(std::string("https://localhost").size());
    }
    EXPECT_EQ(address, expected);
    EXPECT_EQ(version, c.version);
  }
}

TEST_F(VersionCheck, AnswerLaterThanTenSecondsCountsAsRefused) {
  standin::setScenario("getversion=slow&delay=12");
  std::string address = kUntouched, version = kUntouched;
  const Result checked = checkVersion(address, version);
  EXPECT_EQ(checked.code, ErrorCode::kTransferFailed);
  EXPECT_EQ(checked.cause, 28);  // CURLE_OPERATION_TIMEDOUT
  EXPECT_EQ(address, kUntouched);
  EXPECT_EQ(version, kUntouched);
}

// Its sender chose every byte of a refused answer: the log, which is all
// its text is for, gets only the start of it.
TEST_F(VersionCheck, ARefusedAnswerIsCutForTheLog) {
  std::vector<std::string> logged;
  const LogLine log = [&](std::string_view line) { logged.emplace_back(line); };
  // {"code":1,"msg":"xxx...x"}, form-encoded.
  standin::setScenario("getversion=custom&body=%7B%22code%22%3A1%2C%22msg%22%3A%22" + std::string(5000, 'x') +
                       "%22%7D");
  std::string address, version;
  const Result checked = checkVersion(address, version, log);
  ASSERT_EQ(checked.code, ErrorCode::kServiceRefused);
  EXPECT_LE(checked.text.size(), kNetworkTextLimit + 32) << checked.text.substr(0, 300);
  EXPECT_NE(checked.text.find(" bytes)"), std::string::npos) << checked.text.substr(0, 300);
  for (const std::string& line : logged) EXPECT_LE(line.size(), 600u) << line.substr(0, 300);
}

}  // namespace
