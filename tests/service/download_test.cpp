// downloadFile against the stand-in: the file on disk, progress, failures,
// and the limits that keep a bad server from hanging the installer.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "service/http.h"
#include "tests/support/scratch.h"
#include "tests/support/standin_client.h"

namespace {

constexpr char kDefaultError[] = "download failed";

class DownloadFile : public standin::Test {
 protected:
  void TearDown() override { setDownloadStallSecondsForTesting(0); }

  // Downloads into the scratch folder: true when downloadFile succeeded.
  // Keeps its failure's text and what it printed on standard error.
  bool download(const std::string& url, const std::string& path) {
    error = kDefaultError;
    testing::internal::CaptureStderr();
    const Result result = downloadFile(url, path, [this](int32_t percent) {
      if (percent >= 0) percents.push_back(percent);
      return !stopAt || percent < *stopAt;
    });
    diagnostics = testing::internal::GetCapturedStderr();
    if (!result.ok()) {
      error = result.text;
      EXPECT_EQ(result.code, ErrorCode::kTransferFailed);
      EXPECT_EQ(result.source, ErrorSource::kCurl);
      EXPECT_EQ(result.text, curl_easy_strerror(static_cast<CURLcode>(result.cause)));
    }
    return result.ok();
  }

  static std::string failureLine(CURLcode code) {
    return std::string("curl_easy_perform() failed: ") + curl_easy_strerror(code) + "\n";
  }

  ScratchFolder scratch;
  std::string target = scratch.file("package.zip");
  std::vector<int32_t> percents;
  std::optional<int32_t> stopAt;  // the progress function says stop from here on
  std::string error;
  std::string diagnostics;
};

TEST_F(DownloadFile, WritesTheBodyAndReportsPercentages) {
  const size_t size = 3 * 1024 * 1024 + 17;
  ASSERT_TRUE(download(standin::httpsUrl("/blob/" + std::to_string(size)), target));
  EXPECT_EQ(error, kDefaultError);  // untouched on success
  EXPECT_TRUE(readFile(target) == standin::blob(size)) << "downloaded bytes differ";
  ASSERT_FALSE(percents.empty());
  for (size_t i = 0; i < percents.size(); ++i) {
    EXPECT_GE(percents[i], 0);
    EXPECT_LE(percents[i], 100);
    if (i > 0) {
      EXPECT_GE(percents[i], percents[i - 1]);
    }
  }
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(DownloadFile, StopsWhenTheProgressFunctionSaysSo) {
  // Paced, so the transfer is far from its end when it is told to stop.
  standin::setScenario("package=slow&piece=65536&delay_ms=40");
  stopAt = 10;
  ASSERT_FALSE(download(standin::packageAddress(), target));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
  // Nothing more was asked once it said stop.
  ASSERT_FALSE(percents.empty());
  EXPECT_GE(percents.back(), 10);
  EXPECT_EQ(std::count_if(percents.begin(), percents.end(), [](int32_t p) { return p >= 10; }), 1);
}

TEST_F(DownloadFile, OverwritesAnExistingFileFromTheStart) {
  std::filesystem::create_directories(scratch.path());
  { std::ofstream(target, std::ios::binary) << std::string(100000, 'x'); }
  ASSERT_TRUE(download(standin::httpsUrl("/blob/1000"), target));
  EXPECT_TRUE(readFile(target) == standin::blob(1000));
}

TEST_F(DownloadFile, ErrorPageIsSavedAsTheFile) {
  standin::setScenario("package=not_found");
  ASSERT_TRUE(download(standin::packageAddress(), target));
  EXPECT_NE(readFile(target).find("404 Not Found"), std::string::npos);
}

TEST_F(DownloadFile, UnreachableHostLeavesNoFile) {
  ASSERT_FALSE(download("https://localhost:1/products/korvane.zip", target));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(diagnostics, failureLine(CURLE_COULDNT_CONNECT));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The server sends a little and then nothing: only a failure to open the
// target on those first bytes ends the transfer before the stall limit.
TEST_F(DownloadFile, TargetThatCannotBeCreatedFailsOnTheFirstBytes) {
  setDownloadStallSecondsForTesting(60);
  standin::setScenario("package=stall&after=1000");
  ASSERT_FALSE(download(standin::packageAddress(), scratch.file("missing/package.zip")));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_WRITE_ERROR));
  EXPECT_EQ(diagnostics, failureLine(CURLE_WRITE_ERROR));
}

TEST_F(DownloadFile, NoSizeMeansNoProgress) {
  standin::setScenario("package=chunked");
  ASSERT_TRUE(download(standin::httpsUrl("/blob/300000"), target));
  EXPECT_TRUE(readFile(target) == standin::blob(300000));
  EXPECT_TRUE(percents.empty());
}

// Given up, and every byte that arrived before is in the file: one piece,
// several pieces (which the transfer gathers before it writes), and more
// than it gathers at once.
TEST_F(DownloadFile, ServerThatStopsSendingIsGivenUpWithWhatArrivedKept) {
  setDownloadStallSecondsForTesting(2);
  const size_t size = 3 * 1024 * 1024;
  for (const size_t after : {size_t{1000}, size_t{100000}, size_t{1500000}}) {
    SCOPED_TRACE(after);
    standin::reset();
    standin::setScenario("package=stall&after=" + std::to_string(after));
    ASSERT_FALSE(download(standin::httpsUrl("/blob/" + std::to_string(size)), target));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    EXPECT_TRUE(readFile(target) == standin::blob(size).substr(0, after)) << "kept " << readFile(target).size();
  }
}

TEST_F(DownloadFile, ConnectionResetFails) {
  standin::setScenario("package=reset&after=65536");
  ASSERT_FALSE(download(standin::packageAddress(), target));
  EXPECT_NE(error, kDefaultError);
  EXPECT_EQ(diagnostics, "curl_easy_perform() failed: " + error + "\n");
}

TEST_F(DownloadFile, RedirectsStayOnHttpsAndEnd) {
  const struct {
    const char* scenario;
    bool downloaded;
    CURLcode code;
  } cases[] = {
      {"redirect_same_host", true, CURLE_OK},
      {"redirect_http", false, CURLE_UNSUPPORTED_PROTOCOL},
      {"redirect_loop", false, CURLE_TOO_MANY_REDIRECTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::reset();
    standin::setScenario(std::string("package=") + c.scenario);
    ASSERT_EQ(download(standin::httpsUrl("/blob/5000"), target), c.downloaded);
    if (c.downloaded) {
      EXPECT_TRUE(readFile(target) == standin::blob(5000));
    } else {
      EXPECT_EQ(error, curl_easy_strerror(c.code));
    }
  }
  // The loop was cut after the first request and kMaxRedirects more.
  EXPECT_EQ(standin::count(), 1 + kMaxRedirects);
}

TEST_F(DownloadFile, CertificateForAnotherHostFails) {
  ASSERT_FALSE(download(standin::wrongHostUrl("/blob/1000"), target));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
