#include "system/redirection_trust.h"

#include <windows.h>

namespace {

// From the system's headers of Windows 11 22H2, which the toolchain's may
// not have yet.
constexpr int kRedirectionTrustPolicy = 16;  // ProcessRedirectionTrustPolicy
constexpr DWORD kEnforce = 0x1;             // EnforceRedirectionTrust

using SetPolicy = BOOL(WINAPI*)(int policy, PVOID buffer, SIZE_T length);
using GetPolicy = BOOL(WINAPI*)(HANDLE process, int policy, PVOID buffer, SIZE_T length);

}  // namespace

RedirectionTrust enforceRedirectionTrust() {
  // Windows 8 and later; looked up, so that Windows 7 still starts us.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set = reinterpret_cast<SetPolicy>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessMitigationPolicy")));
  const auto get = reinterpret_cast<GetPolicy>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcessMitigationPolicy")));
  if (set == nullptr || get == nullptr) return RedirectionTrust::kNotOffered;
  DWORD flags = kEnforce;
  set(kRedirectionTrustPolicy, &flags, sizeof flags);
  // Read back: a system that does not know the policy may still say yes to
  // setting it.
  DWORD now = 0;
  if (!get(GetCurrentProcess(), kRedirectionTrustPolicy, &now, sizeof now)) return RedirectionTrust::kNotOffered;
  return (now & kEnforce) != 0 ? RedirectionTrust::kEnforced : RedirectionTrust::kNotOffered;
}
