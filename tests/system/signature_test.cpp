// The signature check on Korvane.exe as the build signed it, and spoilt:
// unsigned, changed after signing, signed by someone else, or by a
// certificate that names the maker only in part or comes from another CA.
#include "system/signature_internal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "base/win_handles.h"

namespace {

std::string program(const char* name) { return std::string(KORVANE_TEST_PROGRAMS) + "/" + name; }

ScopedHandle openForReading(const std::string& path) {
  return ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(Signature, OnlyTheMakersValidSignaturePasses) {
  const Signer maker = makerSigner();
  ASSERT_FALSE(maker.country.empty()) << "the test build names a country, so that it is compared";
  const std::string subject = "CN=" + maker.commonName + ", O=" + maker.organisation + ", C=" + maker.country;
  const std::string issuer = maker.issuers.front();
  const struct {
    const char* file;
    bool trusted;
    LONG status;
    std::string subject;
    std::string issuer;
  } cases[] = {
      {"signed.exe", true, ERROR_SUCCESS, subject, issuer},
      {"unsigned.exe", false, TRUST_E_NOSIGNATURE, "", ""},
      {"tampered.exe", false, TRUST_E_BAD_DIGEST, "", ""},
      {"other-signer.exe", false, ERROR_SUCCESS,
       "CN=" KORVANE_OTHER_SIGNER ", O=" + maker.organisation + ", C=" + maker.country, issuer},
      {"other-organisation.exe", false, ERROR_SUCCESS,
       "CN=" + maker.commonName + ", O=" KORVANE_OTHER_SIGNER ", C=" + maker.country, issuer},
      {"no-country.exe", false, ERROR_SUCCESS, "CN=" + maker.commonName + ", O=" + maker.organisation, issuer},
      {"other-country.exe", false, ERROR_SUCCESS,
       "CN=" + maker.commonName + ", O=" + maker.organisation + ", C=FR", issuer},
      {"other-issuer.exe", false, ERROR_SUCCESS, subject, "Korvane Other Code Signing CA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ScopedHandle file = openForReading(program(c.file));
    ASSERT_TRUE(file);
    const SignatureCheck check = checkSignature(file.get(), program(c.file), maker);
    EXPECT_EQ(check.trusted, c.trusted);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.subject, c.subject);
    EXPECT_EQ(check.issuer, c.issuer);
  }
}

// The names read from a valid signature against the maker's: whole names,
// never a part or a look-alike, and the country only where one is set.
TEST(Signature, TheWholeSubjectAndAKnownIssuerNameTheSigner) {
  const Signer maker{"Maker Ltd", "Maker Ltd", "DE", {"Old CA", "Renewed CA"}};
  Signer anyCountry = maker;
  anyCountry.country.clear();
  const struct {
    const char* what;
    const char* commonName;
    const char* organisation;
    const char* country;
    const char* issuer;
    const Signer& signer;
    bool names;
  } cases[] = {
      {"the maker", "Maker Ltd", "Maker Ltd", "DE", "Old CA", maker, true},
      {"from the renewal's CA", "Maker Ltd", "Maker Ltd", "DE", "Renewed CA", maker, true},
      {"another CA", "Maker Ltd", "Maker Ltd", "DE", "Other CA", maker, false},
      {"a CA named in part", "Maker Ltd", "Maker Ltd", "DE", "Old", maker, false},
      {"no CA name", "Maker Ltd", "Maker Ltd", "DE", "", maker, false},
      {"a common name in part", "Maker Lt", "Maker Ltd", "DE", "Old CA", maker, false},
      {"a common name with more", "Maker Ltd ", "Maker Ltd", "DE", "Old CA", maker, false},
      {"another case", "MAKER LTD", "Maker Ltd", "DE", "Old CA", maker, false},
      {"another organisation", "Maker Ltd", "Someone", "DE", "Old CA", maker, false},
      {"no organisation", "Maker Ltd", "", "DE", "Old CA", maker, false},
      {"another country", "Maker Ltd", "Maker Ltd", "FR", "Old CA", maker, false},
      {"no country", "Maker Ltd", "Maker Ltd", "", "Old CA", maker, false},
      {"no country where any will do", "Maker Ltd", "Maker Ltd", "", "Old CA", anyCountry, true},
      {"a country where any will do", "Maker Ltd", "Maker Ltd", "FR", "Old CA", anyCountry, true},
      {"a signer without names", "", "", "", "", Signer{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesSigner(c.commonName, c.organisation, c.country, c.issuer, c.signer), c.names) << c.what;
  }
}

TEST(Signature, WhatIsCheckedIsTheFileHeldNotTheName) {
  // The name could stand for another file by the time it is read.
  const ScopedHandle held = openForReading(program("signed.exe"));
  ASSERT_TRUE(held);
  EXPECT_TRUE(checkSignature(held.get(), program("unsigned.exe"), makerSigner()).trusted);
  const ScopedHandle other = openForReading(program("unsigned.exe"));
  ASSERT_TRUE(other);
  EXPECT_FALSE(checkSignature(other.get(), program("signed.exe"), makerSigner()).trusted);
}

}  // namespace
