// SHA-256 (FIPS 180-4) of our own: every byte of a package passes through it
// as it is written, and the system's is not always fast (under Wine, BCrypt's
// is plain C at a fifth of the processor's SHA instructions). Those
// instructions where the processor has them; the portable rounds otherwise.
#include "crypto/sha256.h"

#include <cstring>

#include "crypto/sha256_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Set on x86 only; it compiles in the intrinsics, while the processor itself is still asked at run
// time.
#define KORVANE_SHA_INSTRUCTIONS 1
#endif

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters.
inline uint32_t bigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

using BlockFunction = void (*)(uint32_t*, const uint8_t*, size_t);

// Both functions give the same state for the same blocks, so the choice affects speed alone.
BlockFunction fastestBlocks() {
#ifdef KORVANE_SHA_INSTRUCTIONS
  if (shaInstructionsAvailable()) return sha256BlocksWithShaInstructions;
#endif
  return sha256BlocksPortable;
}

}  // namespace

// Adds each block's result into `state`, so calls chain: two blocks at once equal one and then
// one. Zero blocks leave the state alone.
void sha256BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = bigEndian(data + 4 * i);
    // Each later word depends on words up to 16 back, hence the ascending order; w[16] comes from
    // w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    std::memcpy(v, state, sizeof v);
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
      const uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // Moves a..g down to b..h. After it v[4] holds the old d, which t1 is added to, and v[0] is
      // a stale copy to be overwritten. t1, s0 and majority must be computed before the move.
      std::memmove(v + 1, v, 7 * sizeof(uint32_t));
      v[4] += t1;
      v[0] = t1 + s0 + majority;
    }
    for (int i = 0; i < 8; ++i) state[i] += v[i];
  }
}

#ifdef KORVANE_SHA_INSTRUCTIONS

// SSSE3 and SSE4.1 are required too, because the block function shuffles, aligns and blends with
// them. A processor without CPUID leaf 7 gives false.
bool shaInstructionsAvailable() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
}

// The state is kept as the instructions want it: A, B, E, F in one register
// and C, D, G, H in the other; each instruction does two rounds.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256BlocksWithShaInstructions(uint32_t* state,
                                                                                 const uint8_t* data,
                                                                                 size_t blocks) {
  // Reverses the bytes within each 32-bit lane, as the message words are big-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // From here to cdgh the eight words in memory order are regrouped. Lanes from high to low become
  // A, B, E, F and C, D, G, H.
  const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[4];
    for (int group = 0; group < 16; ++group) {
      // Four registers serve as a ring of the last 16 words. Group 4 replaces w[0], W[0..3], with
      // W[16..19]; at that point `last` is W[12..15], and the shift over w[2] and `last` yields
      // W[9..12].
      __m128i& words = w[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
      } else {
        // W[t..t+3] from W[t-16..t-1]: msg1 adds sigma0, the shift brings
        // W[t-7], msg2 adds sigma1.
        const __m128i& last = w[(group + 3) % 4];
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group + 1) % 4]), _mm_alignr_epi8(last, w[(group + 2) % 4], 4)),
            last);
      }
      __m128i message = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // The instruction reads only the low two words of the message, so the high two are moved
      // down for the second pair of rounds. Each call's result takes the other register's role,
      // and after two calls both names are right again.
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping, so that the caller finds the eight words in order again, as the
  // portable rounds leave them.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool shaInstructionsAvailable() { return false; }
void sha256BlocksWithShaInstructions(uint32_t* state, const uint8_t* data, size_t blocks) {
  sha256BlocksPortable(state, data, blocks);
}

#endif

// Between calls pendingBytes is below 64, and `hash` covers all input except those pending bytes.
struct Sha256::State {
  uint32_t hash[8];
  uint8_t pending[64];
  size_t pendingBytes = 0;
  uint64_t total = 0;
  bool finished = false;
  BlockFunction blocks = fastestBlocks();
};

Sha256::Sha256() : state_(std::make_unique<State>()) { std::memcpy(state_->hash, kStart, sizeof kStart); }

// Defined here because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

bool Sha256::ok() const { return !state_->finished; }

void Sha256::add(const void* data, size_t size) {
  State& s = *state_;
  if (s.finished) return;
  auto bytes = static_cast<const uint8_t*>(data);
  s.total += size;
  if (s.pendingBytes > 0) {
    // Tops up a started block first. With 60 bytes pending and 10 added, 4 complete the block, it
    // is compressed, and the other 6 become the new pending bytes.
    const size_t taken = size < 64 - s.pendingBytes ? size : 64 - s.pendingBytes;
    std::memcpy(s.pending + s.pendingBytes, bytes, taken);
    s.pendingBytes += taken;
    bytes += taken;
    size -= taken;
    if (s.pendingBytes < 64) return;
    s.blocks(s.hash, s.pending, 1);
    s.pendingBytes = 0;
  }
  // Whole blocks are read straight from the caller's memory; only the rest, under 64 bytes, is
  // copied.
  s.blocks(s.hash, bytes, size / 64);
  s.pendingBytes = size % 64;
  std::memcpy(s.pending, bytes + size - s.pendingBytes, s.pendingBytes);
}

bool Sha256::finish(Sha256Digest& digest) {
  State& s = *state_;
  if (s.finished) return false;
  // The bit length after a 1 bit and as many 0 bits as fill the last block.
  const uint64_t bits = s.total * 8;
  // 72 is the longest tail: with 56 bytes pending, 64 of padding and 8 of length.
  uint8_t tail[72] = {0x80};
  // The length must end a block. With 3 bytes pending, 53 of padding and 8 of length make 64; with
  // 60 pending the length no longer fits, so 60 and 8 run on to 128.
  const size_t padding = (s.pendingBytes < 56 ? 56 : 120) - s.pendingBytes;
  for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // This raises `total`, so the bit length had to be taken before. It leaves nothing pending, and
  // `finished` may be set only afterwards, as add() ignores input once it is.
  add(tail, padding + 8);
  s.finished = true;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(s.hash[i] >> (24 - 8 * j));
  }
  return true;
}

bool sha256Of(std::string_view bytes, Sha256Digest& digest) {
  Sha256 hash;
  hash.add(bytes.data(), bytes.size());
  return hash.finish(digest);
}
