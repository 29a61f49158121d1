// SHA-256 and P-256 through BCrypt.
#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "base/win_handles.h"
#include "crypto/p256.h"
#include "crypto/sha256.h"

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

NTSTATUS closeProvider(BCRYPT_ALG_HANDLE provider) { return BCryptCloseAlgorithmProvider(provider, 0); }

using ScopedProvider = Scoped<NullableTraits<BCRYPT_ALG_HANDLE, &closeProvider>>;
using ScopedHash = Scoped<NullableTraits<BCRYPT_HASH_HANDLE, &BCryptDestroyHash>>;
using ScopedCryptKey = Scoped<NullableTraits<BCRYPT_KEY_HANDLE, &BCryptDestroyKey>>;

}  // namespace

struct Sha256::State {
  ScopedProvider provider;
  ScopedHash hash;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (!succeeded(BCryptOpenAlgorithmProvider(state_->provider.receive(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !succeeded(BCryptCreateHash(state_->provider.get(), state_->hash.receive(), nullptr, 0, nullptr, 0, 0))) {
    state_->failed = true;
  }
}

Sha256::~Sha256() = default;

bool Sha256::ok() const { return !state_->failed; }

void Sha256::add(const void* data, size_t size) {
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
  while (!state_->failed && size > 0) {
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (!succeeded(BCryptHashData(state_->hash.get(), bytes, piece, 0))) state_->failed = true;
    bytes += piece;
    size -= piece;
  }
}

bool Sha256::finish(Sha256Digest& digest) {
  if (state_->failed) return false;
  state_->failed = true;  // used up either way
  return succeeded(BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
}

bool verifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature) {
  ScopedProvider provider;
  if (!succeeded(BCryptOpenAlgorithmProvider(provider.receive(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    return false;
  }
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.data(), key.size());
  ScopedCryptKey handle;
  if (!succeeded(BCryptImportKeyPair(provider.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, handle.receive(), blob.data(),
                                     static_cast<ULONG>(blob.size()), 0))) {
    return false;
  }
  return BCryptVerifySignature(handle.get(), nullptr, const_cast<UCHAR*>(digest.data()),
                               static_cast<ULONG>(digest.size()), const_cast<UCHAR*>(signature.data()),
                               static_cast<ULONG>(signature.size()), 0) == 0;
}
