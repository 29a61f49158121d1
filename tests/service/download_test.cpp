// downloadFile against the stand-in: the file on disk, progress, failures,
// and the limits that keep a bad server from hanging the installer.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/install.h"
#include "service/http.h"
#include "tests/support/scratch.h"
#include "tests/support/standin_client.h"

namespace {

constexpr char kDefaultError[] = "download failed";

class DownloadFile : public standin::Test {
 protected:
  void SetUp() override {
    standin::Test::SetUp();
    Install::instance().onProgress = [this](int32_t position, const std::string&) {
      positions.push_back(position);
    };
  }
  void TearDown() override {
    Install::instance().onProgress = nullptr;
    setDownloadStallSecondsForTesting(0);
  }

  // Downloads into the scratch folder, returning downloadFile's result and
  // keeping what it printed on standard error.
  int download(const std::string& url, const std::string& path) {
    error = kDefaultError;
    testing::internal::CaptureStderr();
    const int result = downloadFile(url, path, error);
    diagnostics = testing::internal::GetCapturedStderr();
    return result;
  }

  static std::string failureLine(CURLcode code) {
    return std::string("curl_easy_perform() failed: ") + curl_easy_strerror(code) + "\n";
  }

  ScratchFolder scratch;
  std::string target = scratch.file("package.zip");
  std::vector<int32_t> positions;
  std::string error;
  std::string diagnostics;
};

TEST_F(DownloadFile, WritesTheBodyAndReportsPositions) {
  const size_t size = 3 * 1024 * 1024 + 17;
  ASSERT_EQ(download(standin::httpsUrl("/blob/" + std::to_string(size)), target), 0);
  EXPECT_EQ(error, kDefaultError);  // untouched on success
  EXPECT_TRUE(readFile(target) == standin::blob(size)) << "downloaded bytes differ";
  ASSERT_FALSE(positions.empty());
  for (size_t i = 0; i < positions.size(); ++i) {
    EXPECT_GE(positions[i], 5);
    EXPECT_LE(positions[i], 85);
    if (i > 0) {
      EXPECT_GE(positions[i], positions[i - 1]);
    }
  }
  EXPECT_EQ(positions.back(), 85);
}

TEST_F(DownloadFile, OverwritesAnExistingFileFromTheStart) {
  std::filesystem::create_directories(scratch.path());
  { std::ofstream(target, std::ios::binary) << std::string(100000, 'x'); }
  ASSERT_EQ(download(standin::httpsUrl("/blob/1000"), target), 0);
  EXPECT_TRUE(readFile(target) == standin::blob(1000));
}

TEST_F(DownloadFile, ErrorPageIsSavedAsTheFile) {
  standin::setScenario("package=not_found");
  ASSERT_EQ(download(standin::packageAddress(), target), 0);
  EXPECT_NE(readFile(target).find("404 Not Found"), std::string::npos);
}

TEST_F(DownloadFile, UnreachableHostLeavesNoFile) {
  ASSERT_EQ(download("https://localhost:1/products/korvane.zip", target), -1);
  EXPECT_EQ(error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(diagnostics, failureLine(CURLE_COULDNT_CONNECT));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The server sends a little and then nothing: only a failure to open the
// target on those first bytes ends the transfer before the stall limit.
TEST_F(DownloadFile, TargetThatCannotBeCreatedFailsOnTheFirstBytes) {
  setDownloadStallSecondsForTesting(60);
  standin::setScenario("package=stall&after=1000");
  ASSERT_EQ(download(standin::packageAddress(), scratch.file("missing/package.zip")), -1);
  EXPECT_EQ(error, curl_easy_strerror(CURLE_WRITE_ERROR));
  EXPECT_EQ(diagnostics, failureLine(CURLE_WRITE_ERROR));
}

TEST_F(DownloadFile, NoSizeMeansNoProgress) {
  standin::setScenario("package=chunked");
  ASSERT_EQ(download(standin::httpsUrl("/blob/300000"), target), 0);
  EXPECT_TRUE(readFile(target) == standin::blob(300000));
  EXPECT_TRUE(positions.empty());
}

TEST_F(DownloadFile, ReturnsNoSoonerThanASecondAfterTheTransfer) {
  for (const std::string& url : {standin::httpsUrl("/blob/10"), std::string("https://localhost:1/x")}) {
    SCOPED_TRACE(url);
    const auto start = std::chrono::steady_clock::now();
    download(url, target);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  }
}

TEST_F(DownloadFile, ServerThatStopsSendingIsGivenUp) {
  setDownloadStallSecondsForTesting(2);
  standin::setScenario("package=stall&after=65536");
  ASSERT_EQ(download(standin::packageAddress(), target), -1);
  EXPECT_EQ(error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

TEST_F(DownloadFile, ConnectionResetFails) {
  standin::setScenario("package=reset&after=65536");
  ASSERT_EQ(download(standin::packageAddress(), target), -1);
  EXPECT_NE(error, kDefaultError);
  EXPECT_EQ(diagnostics, "curl_easy_perform() failed: " + error + "\n");
}

TEST_F(DownloadFile, RedirectsStayOnHttpsAndEnd) {
  const struct {
    const char* scenario;
    int result;
    CURLcode code;
  } cases[] = {
      {"redirect_same_host", 0, CURLE_OK},
      {"redirect_http", -1, CURLE_UNSUPPORTED_PROTOCOL},
      {"redirect_loop", -1, CURLE_TOO_MANY_REDIRECTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::reset();
    standin::setScenario(std::string("package=") + c.scenario);
    ASSERT_EQ(download(standin::httpsUrl("/blob/5000"), target), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(readFile(target) == standin::blob(5000));
    } else {
      EXPECT_EQ(error, curl_easy_strerror(c.code));
    }
  }
  // The loop was cut after the first request and kMaxRedirects more.
  EXPECT_EQ(standin::count(), 1 + kMaxRedirects);
}

TEST_F(DownloadFile, CertificateForAnotherHostFails) {
  ASSERT_EQ(download(standin::wrongHostUrl("/blob/1000"), target), -1);
  EXPECT_EQ(error, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
