// What a failing operation answers, and how a log names it: every code and
// source has its own name, and a success has no text.
#include "base/result.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Result, EveryCodeAndSourceHasANameOfItsOwn) {
  std::set<std::string> names;
  for (int32_t code = static_cast<int32_t>(ErrorCode::kOk); code <= static_cast<int32_t>(ErrorCode::kShell); ++code) {
    const std::string name = errorCodeName(static_cast<ErrorCode>(code));
    EXPECT_NE(name, "?") << code;
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
  }
  EXPECT_EQ(std::string(errorCodeName(ErrorCode::kBackupFailed)), "backup failed");
  EXPECT_EQ(std::string(errorSourceName(ErrorSource::kNone)), "");
  EXPECT_EQ(std::string(errorSourceName(ErrorSource::kCurl)), "libcurl error ");
  const Result failed = Result::failure(ErrorCode::kRegistry, "cannot open", ErrorSource::kWin32, 5);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.cause, 5);
  EXPECT_TRUE(Result::success().ok());
  EXPECT_TRUE(Result::success().text.empty());
}

}  // namespace
