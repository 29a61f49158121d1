// SHA-256, fed piece by piece: our own, on the processor's SHA instructions
// where it has them (crypto/sha256.cpp). Portable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once finished: add() then does nothing and finish() fails.
  bool ok() const;
  void add(const void* data, size_t size);
  // The digest of everything added; the object is used up. False when it
  // already was.
  bool finish(Sha256Digest& digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of `bytes` in one go.
bool sha256Of(std::string_view bytes, Sha256Digest& digest);

// Lower-case hex, and back (exactly 64 hex digits, either case).
std::string hexOf(const Sha256Digest& digest);
bool digestFromHex(std::string_view hex, Sha256Digest& digest);
