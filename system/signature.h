// Whether a program is the maker's own: an elevated installer that starts
// what it downloaded must know who built it.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "system/key_pins.h"

inline void closeCertificateStore(HCERTSTORE store) { CertCloseStore(store, 0); }
using ScopedStore = Scoped<NullableTraits<HCERTSTORE, &closeCertificateStore>>;

// The roots a chain of the maker's may end in: the machine's own (the local
// machine's Root and AuthRoot, its group policy's and its enterprise's,
// never a user's Root store, which any program the user runs may add to),
// and `extraRoot` when named (a CA certificate's file, PEM: test builds).
// Opened once for all the checks of a run: under Wine opening them costs
// some 40 ms.
class MachineRoots {
 public:
  explicit MachineRoots(const std::string& extraRoot);

  HCERTSTORE store() const { return store_.get(); }  // null when none could be opened

 private:
  ScopedStore store_;
};

// Who signs the maker's programs, as its certificates name it (UTF-8), and
// the keys they carry.
struct Signer {
  std::string commonName;            // CN of the certificate's subject
  std::string organisation;          // O
  std::string country;               // C; not compared when empty
  std::vector<std::string> issuers;  // CNs of the CAs that may have issued the certificate
  KeyPins pins;
  std::shared_ptr<const MachineRoots> roots;  // none: no chain ends in a trusted root
};

// The maker, as the built-in settings name it, with the machine's roots
// (and in test builds the test CA) opened.
Signer makerSigner();

// What the check of one program found.
struct SignatureCheck {
  bool trusted = false;  // a valid signature of the signer, not revoked
  LONG status = 0;       // WinVerifyTrust's answer: 0, TRUST_E_NOSIGNATURE, CRYPT_E_REVOKED, ...
  std::string subject;   // the certificate's subject ("CN=..., O=..., C=..."), when the signature is valid
  std::string issuer;    // its issuer's common name, then
  bool machineRoot = false;  // and whether its chain ends in one of the machine's roots
  std::string signerKey;     // the digests of the certificate's key and of its issuer's (key_pins.h)
  std::string issuerKey;
};

// Checks the Authenticode signature of the program open as `file` (read
// through that handle; `path` only names it): valid, up to a root the system
// trusts, with no user interface, and of `signer`'s certificate: its names,
// its keys pinned, and its chain built again against `signer.roots` alone. The chain's revocation is asked for: a
// certificate reported revoked fails, while an answer that cannot be had (an
// offline machine) does not. wintrust.dll comes from System32 only.
SignatureCheck checkSignature(HANDLE file, const std::string& path, const Signer& signer);

// Sets up what the first check of a process would otherwise set up itself:
// the trust providers, the helpers WinVerifyTrust loads (from System32, kept
// for the process), the system's root store (which Wine fills from the host
// on first use). Some 100 to 300 ms the first time, which the job spends
// beside its download instead of after it; checks are right either way.
// Any thread, any number of times.
void prepareSignatureChecks();
