// SHA-256 against FIPS 180's examples, fed whole and piece by piece, on
// both of its ways, and the P-256 check against a signature openssl made:
// OpenSSL natively and BCrypt under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "crypto/p256.h"
#include "crypto/sha256.h"
#include "crypto/sha256_blocks.h"

namespace {

TEST(Sha256, PublishedDigestsWholeAndInPieces) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Sha256Digest whole{};
    ASSERT_TRUE(sha256Of(c.text, whole));
    EXPECT_EQ(hexOf(whole), c.digest) << c.text.size() << " bytes";
    Sha256 hash;
    ASSERT_TRUE(hash.ok());
    for (size_t at = 0; at < c.text.size(); at += 4093) {
      hash.add(c.text.data() + at, std::min<size_t>(4093, c.text.size() - at));
    }
    Sha256Digest pieces{};
    ASSERT_TRUE(hash.finish(pieces));
    EXPECT_EQ(pieces, whole) << c.text.size() << " bytes";
    EXPECT_FALSE(hash.finish(pieces)) << "used up";
  }
}

// Every length where the padding changes shape (the length no longer fits
// the last block, or just does), fed one to seven bytes at a time.
TEST(Sha256, EveryWayThePaddingFalls) {
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
      {127, "a8d23e75d936f303d248888d9b165ee543f4cbafcad3c9dd2a79bd84faa11d07"},
      {128, "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6"},
  };
  for (const auto& c : cases) {
    std::string bytes(c.length, '\0');
    for (size_t i = 0; i < c.length; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    for (size_t piece = 1; piece <= 7; ++piece) {
      Sha256 hash;
      for (size_t at = 0; at < bytes.size(); at += piece) hash.add(bytes.data() + at, std::min(piece, bytes.size() - at));
      Sha256Digest digest{};
      ASSERT_TRUE(hash.finish(digest));
      EXPECT_EQ(hexOf(digest), c.digest) << c.length << " bytes in pieces of " << piece;
    }
  }
}

// The processor's SHA instructions and the portable rounds, block for block.
TEST(Sha256, TheProcessorsInstructionsAgreeWithThePortableRounds) {
  if (!shaInstructionsAvailable()) GTEST_SKIP() << "no SHA instructions on this processor";
  std::string data(64 * 257, '\0');
  uint32_t seed = 12345;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  for (const size_t blocks : {size_t{1}, size_t{2}, size_t{257}}) {
    uint32_t portable[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t instructions[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    sha256BlocksPortable(portable, reinterpret_cast<const uint8_t*>(data.data()), blocks);
    sha256BlocksWithShaInstructions(instructions, reinterpret_cast<const uint8_t*>(data.data()), blocks);
    EXPECT_TRUE(std::equal(portable, portable + 8, instructions)) << blocks << " blocks";
  }
}

TEST(Hex, DigestsAndKeysReadBackExactly) {
  Sha256Digest digest{};
  EXPECT_TRUE(digestFromHex("BA7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", digest));
  EXPECT_EQ(hexOf(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const char* bad : {"", "ba78", "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad0"}) {
    EXPECT_FALSE(digestFromHex(bad, digest)) << bad;
  }
  std::array<uint8_t, 64> key{};
  EXPECT_FALSE(p256FromHex(std::string(126, 'a'), key));
  EXPECT_TRUE(p256FromHex(std::string(128, 'a'), key));
}

// openssl ecparam -name prime256v1 -genkey; openssl dgst -sha256 -sign over "abc", DER unpacked.
constexpr char kKey[] =
    "3394385863b63240ec8bc0b718723218b0987ff9e567922cfc326bdbe04dc26f"
    "c51f9895accc2791edd161e1697b6ec3b6f75d03623448e9810e5bcf0d62179d";
constexpr char kSignatureOfAbc[] =
    "d9ad14021bfd1b5b2d44d86d6ceee48a69a87e65f98c672a92c1723bedbc100d"
    "3b9ce22fbfd00f86f619c3282c32c0d3615e6085aa4e07d8ffbe855bf42a17fa";

TEST(P256, AcceptsOnlyTheSignatureTheKeyMadeOverTheDigest) {
  P256PublicKey key{};
  P256Signature signature{};
  Sha256Digest digest{};
  ASSERT_TRUE(p256FromHex(kKey, key));
  ASSERT_TRUE(p256FromHex(kSignatureOfAbc, signature));
  ASSERT_TRUE(sha256Of("abc", digest));
  EXPECT_TRUE(verifyP256(key, digest, signature));

  Sha256Digest otherDigest = digest;
  otherDigest[31] ^= 1;
  EXPECT_FALSE(verifyP256(key, otherDigest, signature)) << "another digest";
  P256Signature otherSignature = signature;
  otherSignature[40] ^= 0x10;
  EXPECT_FALSE(verifyP256(key, digest, otherSignature)) << "s changed";
  otherSignature = signature;
  otherSignature[0] ^= 0x80;
  EXPECT_FALSE(verifyP256(key, digest, otherSignature)) << "r changed";
  P256PublicKey otherKey = key;
  otherKey[63] ^= 1;
  EXPECT_FALSE(verifyP256(otherKey, digest, signature)) << "a point off the curve";
  EXPECT_FALSE(verifyP256(P256PublicKey{}, digest, signature)) << "no key at all";
  EXPECT_FALSE(verifyP256(key, digest, P256Signature{})) << "r and s zero";
}

}  // namespace
