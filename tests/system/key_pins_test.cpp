// The key pins of the maker's signature, decided from the digests alone.
#include "system/key_pins.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

const std::string kSigner = "5f0c0c7a3d3b4a1e9e2f6a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d";
const std::string kRenewed = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kIssuer = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kOther = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

TEST(KeyPins, OnlyThePinnedKeysOfBothCertificatesPass) {
  const KeyPins pins{{kSigner, kRenewed}, {kIssuer}};
  std::string upper = kSigner;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    std::string signer;
    std::string issuer;
    const KeyPins& pins;
    bool pinned;
  } cases[] = {
      {"the maker's keys", kSigner, kIssuer, pins, true},
      {"the renewed signer's", kRenewed, kIssuer, pins, true},
      {"in upper case", upper, kIssuer, pins, true},
      {"another signer key", kOther, kIssuer, pins, false},
      {"another issuer key", kSigner, kOther, pins, false},
      {"the keys swapped", kIssuer, kSigner, pins, false},
      {"a signer key in part", kSigner.substr(0, 63), kIssuer, pins, false},
      {"no signer key read", "", kIssuer, pins, false},
      {"no issuer key read", kSigner, "", pins, false},
      {"nothing pinned", kOther, kOther, KeyPins{}, true},
      {"only the issuer pinned", kOther, kIssuer, KeyPins{{}, {kIssuer}}, true},
      {"only the issuer pinned, another issuer", kSigner, kOther, KeyPins{{}, {kIssuer}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(keysPinned(c.signer, c.issuer, c.pins), c.pinned) << c.what;
}

TEST(KeyPins, SettingsTextGivesEveryWholeDigest) {
  EXPECT_EQ(pinsFromText(kSigner + ";" + kRenewed), (std::vector<std::string>{kSigner, kRenewed}));
  EXPECT_EQ(pinsFromText(";" + kSigner + ";;x;" + kSigner.substr(1) + ";"), (std::vector<std::string>{kSigner}));
  EXPECT_TRUE(pinsFromText("").empty());
  EXPECT_TRUE(pinsFromText("zz" + kSigner.substr(2)).empty());
}

}  // namespace
