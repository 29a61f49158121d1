// The P-256 signature check through OpenSSL, for the native build.
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <vector>

#include "base/scoped.h"
#include "crypto/p256.h"
#include "crypto/sha256.h"

namespace {

using ScopedKey = Scoped<PointerTraits<EVP_PKEY, EVP_PKEY_free>>;
using ScopedKeyContext = Scoped<PointerTraits<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ScopedSignature = Scoped<PointerTraits<ECDSA_SIG, ECDSA_SIG_free>>;
using ScopedNumber = Scoped<PointerTraits<BIGNUM, BN_free>>;

// A P-256 SubjectPublicKeyInfo up to the point: the algorithm (ecPublicKey,
// prime256v1) and the bit string's head, then 04, X, Y.
constexpr unsigned char kSpkiHead[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D,
                                       0x02, 0x01, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01,
                                       0x07, 0x03, 0x42, 0x00, 0x04};

}  // namespace

// Wraps the raw key and signature in the DER forms OpenSSL reads, then verifies the digest; any
// step that fails ends in false.
bool verifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature) {
  // The lengths inside the head are fixed, so it fits a 64-byte key only: 27 + 64 = 91 bytes, of
  // which the outer 0x59 counts the 89 after itself and its tag.
  std::vector<unsigned char> spki(kSpkiHead, kSpkiHead + sizeof kSpkiHead);
  spki.insert(spki.end(), key.begin(), key.end());
  // d2i_PUBKEY advances the pointer it is given, so it gets one of its own.
  const unsigned char* at = spki.data();
  ScopedKey publicKey(d2i_PUBKEY(nullptr, &at, static_cast<long>(spki.size())));
  if (!publicKey) return false;

  ScopedSignature pair(ECDSA_SIG_new());
  ScopedNumber r(BN_bin2bn(signature.data(), 32, nullptr));
  ScopedNumber s(BN_bin2bn(signature.data() + 32, 32, nullptr));
  // ECDSA_SIG_set0 takes over both numbers only when it succeeds; on failure r and s still free
  // them.
  if (!pair || !r || !s || ECDSA_SIG_set0(pair.get(), r.get(), s.get()) != 1) return false;
  static_cast<void>(r.take());  // the pair's now
  static_cast<void>(s.take());
  // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself, which OPENSSL_free must
  // release.
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(pair.get(), &der);
  if (derLength <= 0) return false;
  const std::vector<unsigned char> encoded(der, der + derLength);
  OPENSSL_free(der);

  ScopedKeyContext context(EVP_PKEY_CTX_new(publicKey.get(), nullptr));
  // Compared with 1 because errors may be negative, which would otherwise count as true. The
  // digest is not hashed again; EVP_sha256 only names its kind.
  return context && EVP_PKEY_verify_init(context.get()) == 1 &&
         EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(context.get(), encoded.data(), encoded.size(), digest.data(), digest.size()) == 1;
}
