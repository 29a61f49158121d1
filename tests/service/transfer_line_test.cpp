// What the run's log says of a transfer: everything support needs, and no
// user name or password, wherever one hides in an address.
#include <gtest/gtest.h>

#include <string>

#include "service/http.h"

namespace {

TEST(TransferLine, NamesNoCredential) {
  const struct {
    const char* address;
    const char* logged;
  } cases[] = {
      {"https://dl.example/products/korvane.zip", "https://dl.example/products/korvane.zip"},
      {"http://alice:s3cret@proxy.example:8080", "http://proxy.example:8080"},
      {"https://alice@dl.example/a", "https://dl.example/a"},
      {"alice:s3cret@proxy.example:3128", "proxy.example:3128"},
      // An @ after the host is the path's, not a login.
      {"https://dl.example/a@b", "https://dl.example/a@b"},
      {"https://dl.example/?to=a@b", "https://dl.example/?to=a@b"},
      {"https://a:b@c@dl.example/x", "https://dl.example/x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutUserInfo(c.address), c.logged) << c.address;

  EXPECT_EQ(transferLine("GET", "https://alice:pw@dl.example/k.zip", "http://bob:pw@proxy:8080", 200, 1048576, 1.25, 0),
            "GET https://dl.example/k.zip via http://proxy:8080: status 200, 1048576 bytes, 1.250 s");
  EXPECT_EQ(transferLine("POST", "http://svc.example/getversion", "", 0, 0, 0.0005, 7),
            "POST http://svc.example/getversion direct: status 0, 0 bytes, 0.001 s, libcurl error 7: " +
                std::string(transferErrorText(7)));
}

}  // namespace
