// The version check against the stand-in: what is sent, and what each kind
// of answer does to the caller's address and version.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/standin_client.h"
#include "service/version_check.h"

namespace {

using VersionCheck = standin::Test;

constexpr char kUntouched[] = "untouched";
constexpr char kPackage[] = "<package>";  // stands for the stand-in's package address

TEST_F(VersionCheck, PostsTheFixedFormToGetversion) {
  std::string address, version;
  ASSERT_EQ(checkVersion(address, version), 0);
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
    int result;
    const char* address;
    const char* version;
  } cases[] = {
      {"accepted", 0, kPackage, "9.2.190"},
      {"nested_code", 0, kPackage, "9.2.190"},
      {"upper_case", 0, "", "9.2.190"},  // replaced below: the address as sent
      {"code_not_first", 1, kUntouched, kUntouched},
      {"quoted_code", 1, kUntouched, kUntouched},
      {"space_after_colon", 1, kUntouched, kUntouched},
      {"no_comma", 1, kUntouched, kUntouched},
      {"never_accepted", 1, kUntouched, kUntouched},
      {"error_code", 1, kUntouched, kUntouched},
      {"empty_body", 1, kUntouched, kUntouched},
      {"not_found", 1, kUntouched, kUntouched},
      {"escaped_slashes", 0, "", "9.2.190"},
      {"off_host", 0, "", "9.2.190"},
      {"http_address", 0, "", "9.2.190"},
      {"host_suffix", 0, "", "9.2.190"},
      {"userinfo_trick", 0, "", "9.2.190"},
      {"empty_address", 0, "", "9.2.190"},
      {"missing_address", 0, "", "9.2.190"},
      {"missing_version", 0, kPackage, ""},
      {"repeated_markers", 0, kPackage, "9.2.190"},
      {"backslash_quote", 0, kPackage, "9.2\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::setScenario(std::string("getversion=") + c.scenario);
    std::string address = kUntouched, version = kUntouched;
    EXPECT_EQ(checkVersion(address, version), c.result);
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
  EXPECT_EQ(checkVersion(address, version), 1);
  EXPECT_EQ(address, kUntouched);
  EXPECT_EQ(version, kUntouched);
}

}  // namespace
