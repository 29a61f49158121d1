// Ending running copies of the product: copies of the child program under
// various names, ended (or not) by the code under test and checked through
// their Windows exit codes.
#include "system/processes.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "tests/support/scratch.h"
#include "tests/system/helpers.h"

namespace {

using systest::Child;

constexpr DWORD kEnded = 0xFFFFFFFF;
constexpr std::chrono::milliseconds kNoWait(0);

TEST(TerminateProcessesByName, EndsEveryProgramWhoseNameContainsTheLastComponent) {
  const struct {
    const char* file;
    bool ends;
  } copies[] = {
      {"a\\Korvane.exe", true},    {"b\\Korvane.exe", true},  {"c\\KORVANE.EXE", true},
      {"d\\oldkorvane.exe", true}, {"e\\korvane.com", false}, {"Korvane.exe\\other.exe", false},
  };
  for (const char* name : {"Korvane.exe", "KORVANE.EXE", "C:\\Somewhere\\Korvane.exe"}) {
    SCOPED_TRACE(name);
    ScratchFolder scratch;
    std::vector<std::unique_ptr<Child>> children;
    for (const auto& copy : copies) {
      children.push_back(std::make_unique<Child>(scratch.file(copy.file)));
    }
    EXPECT_TRUE(terminateProcessesByName(name));
    // Gone by the time it returns: their files are free for the clean-up.
    for (size_t i = 0; i < children.size(); ++i) {
      if (copies[i].ends) {
        EXPECT_EQ(children[i]->exitCode(kNoWait), kEnded) << copies[i].file;
      }
    }
    for (size_t i = 0; i < children.size(); ++i) {
      if (!copies[i].ends) {
        EXPECT_EQ(children[i]->exitCode(kNoWait), STILL_ACTIVE) << copies[i].file;
      }
    }
  }
}

TEST(TerminateProcessesByName, NeverEndsTheCallingProcess) {
  ScratchFolder scratch;
  Child other(scratch.file("a\\Korvane.exe"));
  // Calls it with its own path: see child.cpp.
  Child caller(scratch.file("b\\Korvane.exe"), "--end-my-name");
  EXPECT_EQ(other.exitCode(), kEnded);
  EXPECT_EQ(caller.exitCode(), 7u);
}

TEST(TerminateProcessesByName, EndsNothingForANameWithoutAProgram) {
  ScratchFolder scratch;
  Child copy(scratch.file("Korvane.exe"));
  Child sentinel(scratch.file("sentinel.exe"));
  for (const char* name : {"", "C:\\Somewhere\\"}) EXPECT_TRUE(terminateProcessesByName(name));
  // Ended after the calls above: had they ended anything, it would be gone by now.
  terminateProcessesByName("sentinel.exe");
  EXPECT_EQ(sentinel.exitCode(), kEnded);
  EXPECT_EQ(copy.exitCode(kNoWait), STILL_ACTIVE);
}

// SeDebugPrivilege in `token`: enabled or not.
bool debugEnabled(HANDLE token) {
  LUID debug = {};
  EXPECT_TRUE(LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debug));
  DWORD size = 0;
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size));
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID& luid = privileges->Privileges[i].Luid;
    if (luid.LowPart == debug.LowPart && luid.HighPart == debug.HighPart) {
      return (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
  }
  return false;
}

void setDebug(HANDLE token, bool enabled) {
  TOKEN_PRIVILEGES wanted = {};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &wanted.Privileges[0].Luid));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

ScopedHandle processToken() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, &token));
  return ScopedHandle(token);
}

// The calling thread runs with a token of its own while this lives.
class Impersonation {
 public:
  Impersonation() { EXPECT_TRUE(ImpersonateSelf(SecurityImpersonation)); }
  ~Impersonation() { RevertToSelf(); }
  Impersonation(const Impersonation&) = delete;
  Impersonation& operator=(const Impersonation&) = delete;

  ScopedHandle token() const {
    HANDLE token = nullptr;
    EXPECT_TRUE(
        OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, TRUE, &token));
    return ScopedHandle(token);
  }
};

// A process whose security descriptor refuses PROCESS_TERMINATE to everyone
// makes the first attempt fail, so that the debug privilege comes into play.
// Under Wine not even the privilege opens it.
TEST(TerminateProcessesByName, TriesTheDebugPrivilegeAndPutsItBack) {
  ScratchFolder scratch;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:(D;;0x1;;;WD)(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  const Scoped<PointerTraits<void, LocalFree>> ownedDescriptor(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  Child guarded(scratch.file("guarded\\Korvane.exe"), "", &attributes);
  ASSERT_TRUE(guarded.started());

  const ScopedHandle process = processToken();
  const bool processBefore = debugEnabled(process.get());
  const struct {
    bool impersonating;
    bool enabledBefore;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "impersonating " << c.impersonating << ", enabled before " << c.enabledBefore);
    Child plain(scratch.file("plain\\Korvane.exe"));
    std::optional<Impersonation> impersonation;
    if (c.impersonating) impersonation.emplace();
    const ScopedHandle used = c.impersonating ? impersonation->token() : processToken();
    setDebug(used.get(), c.enabledBefore);
    const bool processUntouched = debugEnabled(process.get());

    // Whether the privilege can open the guarded process here.
    const bool openable = [&] {
      setDebug(used.get(), true);
      const ScopedHandle probe(
          OpenProcess(PROCESS_TERMINATE, FALSE, GetProcessId(guarded.handle())));
      setDebug(used.get(), c.enabledBefore);
      return static_cast<bool>(probe);
    }();

    EXPECT_TRUE(terminateProcessesByName("Korvane.exe"));
    EXPECT_EQ(plain.exitCode(), kEnded);
    if (!openable) {
      EXPECT_EQ(guarded.exitCode(kNoWait), STILL_ACTIVE);
    }
    EXPECT_EQ(debugEnabled(used.get()), c.enabledBefore);
    if (c.impersonating) {
      EXPECT_EQ(debugEnabled(process.get()), processUntouched);
    }
  }
  setDebug(process.get(), processBefore);
}

}  // namespace
