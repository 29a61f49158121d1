// Talks to the release-service stand-in's control interface: choose what it
// answers, and read back exactly what it was sent. Uses libcurl directly, so
// the transfer code under test never checks itself.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace standin {

std::string httpUrl(const std::string& path);       // plain http listener
std::string httpsUrl(const std::string& path);      // https, certificate for localhost
std::string wrongHostUrl(const std::string& path);  // https, certificate for another name
std::string packageAddress();                        // the address its version answers name

// Forgets recorded requests and restores every default scenario.
void reset();
// A form such as "getversion=nested_code" or "package=stall&after=65536".
void setScenario(const std::string& form);
// Number of requests recorded since the last reset.
int count();
// One field of a recorded request ("method", "path", "body", "header:Name"),
// byte for byte; index counts from the first (negative: from the end).
// Empty when the request or the header does not exist.
std::string recorded(const std::string& field, int index = -1);
bool hasHeader(const std::string& name, int index = -1);

// The bytes the stand-in serves at /blob/<size>.
std::string blob(size_t size);

// One request to a control interface on loopback (POST when `postBody` is
// given), never through a proxy; a failure to reach it fails the test.
struct Reply {
  long status = 0;
  std::string body;
};
Reply controlRequest(const std::string& url, const std::string* postBody = nullptr);

// Resets the stand-in around every case.
class Test : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
};

}  // namespace standin
