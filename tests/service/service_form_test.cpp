// Answer parsing: the markers, the accepted code, the download-host rule.
#include <gtest/gtest.h>

#include <string>

#include "service/service_form.h"
#include "service/version_check.h"

namespace {

using namespace std::string_literals;

TEST(ExtractBetween, CutsVerbatimBetweenTheFirstMarkers) {
  const struct {
    std::string text, start, end, expected;
  } cases[] = {
      {R"({"code":0,"x":1})", R"({"code":)", ",", "0"},
      {R"({"code": 0,)", R"({"code":)", ",", " 0"},                  // nothing trimmed
      {R"({"code":"0",)", R"({"code":)", ",", R"("0")"},             // nothing unquoted
      {R"("durl":"",)", R"("durl":")", R"(")", ""},                  // markers touch
      {R"(a,b {"code":7,)", R"({"code":)", ",", "7"},                // end looked for after start
      {R"({"code":1,{"code":0,)", R"({"code":)", ",", "1"},          // first occurrence wins
      {R"({"code":0})", R"({"code":)", ",", ""},                     // no end
      {R"({"cod":0,)", R"({"code":)", ",", ""},                      // no start
      {R"(v":"9.2\"190")", R"(v":")", R"(")", R"(9.2\)"},            // cut at the first quote
      {"{\"code\":0\0,"s, R"({"code":)", ",", ""},                   // text ends at a zero byte
      {"", R"({"code":)", ",", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractBetween(c.text, c.start, c.end), c.expected) << c.text;
  }
}

TEST(FormValue, KeepsUnreservedBytesAndEscapesTheRest) {
  const struct {
    std::string value;
    std::string encoded;
  } cases[] = {
      {"success", "success"},
      {"A-Z.a_z~09", "A-Z.a_z~09"},
      {"a b", "a+b"},
      {"a&b=c+d%e", "a%26b%3Dc%2Bd%25e"},
      {"C:\\x/y?z#", "C%3A%5Cx%2Fy%3Fz%23"},
      {"\xE2\x80\xA6", "%E2%80%A6"},
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formValue(c.value), c.encoded) << c.value;
}

TEST(ServiceAnswer, AcceptedOnlyForCodeExactlyZero) {
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {
      {R"({"code":0,"durl":"x"})", true},
      {R"({"status":"ok","data":{"code":0,"durl":"x"}})", true},  // nested object still counts
      {R"({"code": 0,"durl":"x"})", false},
      {R"({"code":"0","durl":"x"})", false},
      {R"({"msg":"ok","code":0,"durl":"x"})", false},  // the brace must precede "code"
      {R"({"code":0})", false},                        // no comma after the value
      {R"({"code":00,"durl":"x"})", false},
      {R"({"code":1,"msg":"busy"})", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAcceptedAnswer(c.answer), c.accepted) << c.answer;
}

TEST(DownloadHost, AcceptsHttpsAddressesOnTheHostOnly) {
  const std::string host = "dl.example.com";
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {
      {"https://dl.example.com/products/korvane.zip", true},
      {"HTTPS://DL.EXAMPLE.COM/products/korvane.zip", true},
      {"https://dl.example.com/", true},
      {"http://dl.example.com/products/korvane.zip", false},
      {"https://dl.example.com.evil.net/products/korvane.zip", false},
      {"https://dl.example.com@evil.net/products/korvane.zip", false},
      {"https://dl.example.com:444/products/korvane.zip", false},
      {"https://dl.example.com", false},
      {R"(https:\/\/dl.example.com\/products\/korvane.zip)", false},
      {"https://other.example.com/products/korvane.zip", false},
      {" https://dl.example.com/products/korvane.zip", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOnDownloadHost(c.address, host), c.accepted) << c.address;
}

TEST(VersionAnswer, TakesAddressAndVersionFromTheFirstMarkers) {
  const std::string host = "dl.example.com";
  const struct {
    const char* answer;
    const char* address;
    const char* version;
  } cases[] = {
      {R"({"code":0,"durl":"https://dl.example.com/k.zip","newver":"9.2.190"})",
       "https://dl.example.com/k.zip", "9.2.190"},
      {R"({"code":0,"durl":"https://dl.example.com/a.zip","newver":"1","m":{"durl":"https://dl.example.com/b.zip","newver":"2"}})",
       "https://dl.example.com/a.zip", "1"},
      {R"({"code":0,"durl":"https://elsewhere.net/k.zip","newver":"9.2.190"})", "", "9.2.190"},
      {R"({"code":0,"newver":"9.2.190"})", "", "9.2.190"},
      {R"({"code":0,"durl":"https://dl.example.com/k.zip"})", "https://dl.example.com/k.zip", ""},
  };
  for (const auto& c : cases) {
    std::string address = "before", version = "before";
    EXPECT_TRUE(readVersionAnswer(c.answer, host, address, version)) << c.answer;
    EXPECT_EQ(address, c.address) << c.answer;
    EXPECT_EQ(version, c.version) << c.answer;
  }
}

// The version is written into the product's registration as it stands: only
// a version is taken, and any other answer counts as none at all.
TEST(VersionAnswer, TakesOnlyAVersion) {
  const struct {
    const char* version;
    bool taken;
  } cases[] = {
      {"9.2.190", true},
      {"10", true},
      {"1.2.3.4.5.6.7.8.9.10.11.12.1314", true},  // 31 characters
      {"1.2.3.4.5.6.7.8.9.10.11.12.13145", false},  // 32
      {"9.2.190-beta", false},
      {"9.2.190 ", false},
      {" 9.2.190", false},
      {"9,2,190", false},
      {"v9", false},
      {"9.2\\u0000", false},
      {"\xD9\xA9.2", false},  // an Arabic-Indic nine
      {"9.2.190\\\\", false},
  };
  const std::string host = "dl.example.com";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(isProductVersion(c.version), c.taken);
    const std::string answer = std::string(R"({"code":0,"durl":"https://dl.example.com/k.zip","newver":")") +
                               c.version + "\"}";
    std::string address = "before", version = "before";
    EXPECT_EQ(readVersionAnswer(answer, host, address, version), c.taken);
    EXPECT_EQ(address, c.taken ? "https://dl.example.com/k.zip" : "before");
    EXPECT_EQ(version, c.taken ? c.version : "before");
  }
}

}  // namespace
