// base/'s Windows promises: closing a handle keeps the caller's last error,
// a handle moves but never closes twice, and the conversions refuse what
// would turn one path into another.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {

// A caller that gives up after a failed call still reads that call's error,
// not the clean-up's.
TEST(ScopedHandle, ClosingKeepsTheLastError) {
  ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  SetLastError(ERROR_ACCESS_DENIED);
  event.reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  {
    ScopedKey key;
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &opened), ERROR_SUCCESS);
    key.reset(opened);
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ScopedHandle, MovesAndClosesOnce) {
  HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ScopedHandle first(raw);
  ScopedHandle second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), raw);
  const HANDLE taken = second.take();
  EXPECT_FALSE(second);
  // Still open: nothing closed it on the way.
  EXPECT_NE(WaitForSingleObject(taken, 0), WAIT_FAILED);
  CloseHandle(taken);
  // A CreateFile failure is no handle to close.
  EXPECT_FALSE(ScopedHandle(INVALID_HANDLE_VALUE));
}

TEST(WideText, RefusesWhatWouldNameAnotherPath) {
  // Japanese has no place in the Western code page: no best fit, no "?".
  const std::wstring japanese = L"C:\\\u65e5\u672c\\x.exe";
  if (GetACP() == 1252) {
    EXPECT_EQ(fromWide(CP_ACP, japanese), "");
    EXPECT_EQ(fromWide(CP_ACP, L"\u0100"), "") << "no best fit: A with macron is not A";
  }
  EXPECT_EQ(fromWide(CP_UTF8, japanese), "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\x.exe");
  EXPECT_EQ(fromWide(CP_UTF8, std::wstring(1, wchar_t(0xD800))), "") << "a lone surrogate";
  EXPECT_EQ(toWide(CP_UTF8, "caf\xE9"), L"") << "not UTF-8";
  EXPECT_EQ(toWide(CP_UTF8, "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\x.exe"), japanese);
  // For what is only shown, the replacement character instead.
  EXPECT_EQ(toUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8ToWide("a\xFF" "b"), L"a\uFFFD" L"b");
}

}  // namespace
