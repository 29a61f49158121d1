// The version check's answer, read alone: which address is taken, and which
// version; no transfer happens here (version_check_test.cpp asks the
// stand-in).
#include <gtest/gtest.h>

#include <string>

#include "service/version_check.h"

namespace {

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

// The download host and the mirrors, each on its own terms.
TEST(PackageHosts, AcceptsAnAddressOnAnyOfTheHostsOnly) {
  const std::string hosts = "dl.example.com;;mirror.example.net:8443";
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {
      {"https://dl.example.com/products/korvane.zip", true},
      {"https://mirror.example.net:8443/products/korvane.zip", true},
      {"https://MIRROR.example.net:8443/k.zip", true},
      {"https://mirror.example.net/products/korvane.zip", false},
      {"http://mirror.example.net:8443/products/korvane.zip", false},
      {"https://mirror.example.net:8443@evil.net/k.zip", false},
      {"https://dl.example.com;mirror.example.net:8443/k.zip", false},
      {"https:///k.zip", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOnPackageHost(c.address, hosts), c.accepted) << c.address;
  EXPECT_FALSE(isOnPackageHost("https://dl.example.com/k.zip", ""));
  EXPECT_TRUE(isOnPackageHost("https://dl.example.com/k.zip", "dl.example.com;"));

  std::string address, version;
  ASSERT_TRUE(readVersionAnswer(R"({"code":0,"durl":"https://mirror.example.net:8443/k.zip","newver":"9.3.0"})", hosts,
                                address, version));
  EXPECT_EQ(address, "https://mirror.example.net:8443/k.zip");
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
