// ECDSA signatures over NIST P-256 with SHA-256, as the maker signs its
// releases: the system's own check on Windows (BCrypt), OpenSSL's natively.
// Keys and signatures travel raw, as BCrypt takes them: a public key is the
// point's X then Y, a signature r then s, 32 big-endian bytes each. Portable
// interface.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "crypto/sha256.h"

using P256PublicKey = std::array<uint8_t, 64>;
using P256Signature = std::array<uint8_t, 64>;

// True only for a signature that `key` made over `digest`. A key that is no
// point of the curve, or any failure of the system, is false.
bool verifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature);

// Exactly 128 hex digits into the 64 bytes.
bool p256FromHex(std::string_view hex, std::array<uint8_t, 64>& bytes);
