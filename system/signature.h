// Whether a program is the maker's own: an elevated installer that starts
// what it downloaded must know who built it.
#pragma once

#include <windows.h>

#include <string>

// What the check of one program found.
struct SignatureCheck {
  bool trusted = false;  // a valid signature of `signer`
  LONG status = 0;       // WinVerifyTrust's answer: 0, TRUST_E_NOSIGNATURE, TRUST_E_BAD_DIGEST, ...
  std::string subject;   // the signer's common name (UTF-8), when the signature is valid
};

// Checks the Authenticode signature of the program open as `file` (read
// through that handle; `path` only names it): valid, up to a root the system
// trusts, no revocation lookups on the network, no user interface; and the
// signer's certificate's common name is exactly `signer` (UTF-8).
// wintrust.dll comes from System32 only.
SignatureCheck checkSignature(HANDLE file, const std::string& path, const std::string& signer);

// Sets up what the first check of a process would otherwise set up itself:
// the trust providers, the helpers WinVerifyTrust loads (from System32, kept
// for the process), the system's root store (which Wine fills from the host
// on first use). Some 100 to 300 ms the first time, which the job spends
// beside its download instead of after it; checks are right either way.
// Any thread, any number of times.
void prepareSignatureChecks();
