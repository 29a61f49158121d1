// The P-256 signature check through BCrypt.
#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "base/win_handles.h"
#include "crypto/p256.h"
#include "crypto/sha256.h"

namespace {

// An NTSTATUS is signed: errors and warnings are negative, success and information are not.
bool succeeded(NTSTATUS status) { return status >= 0; }

// The system's call also takes flags; this gives the traits a closer with the handle as its only
// argument.
NTSTATUS closeProvider(BCRYPT_ALG_HANDLE provider) { return BCryptCloseAlgorithmProvider(provider, 0); }

using ScopedProvider = Scoped<NullableTraits<BCRYPT_ALG_HANDLE, &closeProvider>>;
using ScopedCryptKey = Scoped<NullableTraits<BCRYPT_KEY_HANDLE, &BCryptDestroyKey>>;

}  // namespace

bool verifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature) {
  // Declared before the key handle, so it is destroyed after it: the key goes while its provider
  // is still open.
  ScopedProvider provider;
  if (!succeeded(BCryptOpenAlgorithmProvider(provider.receive(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    return false;
  }
  // The blob is the header, then X and Y as they come: 8 + 64 = 72 bytes. The header's 32 is the
  // length of one coordinate.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.data(), key.size());
  ScopedCryptKey handle;
  if (!succeeded(BCryptImportKeyPair(provider.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, handle.receive(), blob.data(),
                                     static_cast<ULONG>(blob.size()), 0))) {
    return false;
  }
  // Only 0 counts as a match here, not every non-negative status. The casts are there because
  // BCrypt declares these inputs without const.
  return BCryptVerifySignature(handle.get(), nullptr, const_cast<UCHAR*>(digest.data()),
                               static_cast<ULONG>(digest.size()), const_cast<UCHAR*>(signature.data()),
                               static_cast<ULONG>(signature.size()), 0) == 0;
}
