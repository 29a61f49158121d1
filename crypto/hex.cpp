/*
 * Turns digests into lower-case hex and hex of either case back into fixed-size byte arrays, with
 * one template doing the reading for both digests and P-256 values.
 */
#include <string>
#include <string_view>

#include "crypto/p256.h"
#include "crypto/sha256.h"

namespace {

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <size_t N>
bool bytesFromHex(std::string_view hex, std::array<uint8_t, N>& bytes) {
  // The length must match exactly, so the loop below never reads past the text.
  if (hex.size() != N * 2) return false;
  // Decoded aside first: a bad digit halfway leaves the caller's bytes as they were.
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) {
    const int high = nibble(hex[2 * i]);
    const int low = nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // "a7" gives 10 and 7, so 10 << 4 | 7 = 0xA7.
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  bytes = out;
  return true;
}

}  // namespace

std::string hexOf(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool digestFromHex(std::string_view hex, Sha256Digest& digest) { return bytesFromHex(hex, digest); }

bool p256FromHex(std::string_view hex, std::array<uint8_t, 64>& bytes) { return bytesFromHex(hex, bytes); }
