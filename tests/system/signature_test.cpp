// The signature check on Korvane.exe as the build signed it, and spoilt:
// unsigned, changed after signing, signed by someone else, or by a
// certificate that names the maker only in part or comes from another CA.
#include "system/signature_internal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/settings.h"
#include "base/win_handles.h"

namespace {

std::string program(const char* name) { return std::string(KORVANE_TEST_PROGRAMS) + "/" + name; }

// Shared for reading only: while the handle is open, others can open the file to read it but not
// to write or delete it.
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
      {"impostor-ca.exe", false, ERROR_SUCCESS, subject, issuer},
      {"rekeyed-signer.exe", false, ERROR_SUCCESS, subject, issuer},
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

// The keys and the chain decide where the names cannot: a CA that took the
// maker's CA's name, a certificate of the maker's names on another key, and
// a chain that ends in no root of the machine's. A root of the user's own
// store is none.
TEST(Signature, TheMakersKeysAndTheMachinesRootsDecide) {
  const Signer maker = makerSigner();
  ASSERT_FALSE(maker.pins.signerKeys.empty()) << "the test build pins its certificate's keys";
  Signer unpinned = maker;
  unpinned.pins = {};
  Signer noTestRoot = maker;
  noTestRoot.roots = std::make_shared<const MachineRoots>("");
  const auto check = [](const char* name, const Signer& signer) {
    const ScopedHandle file = openForReading(program(name));
    EXPECT_TRUE(file) << name;
    return checkSignature(file.get(), program(name), signer);
  };

  const SignatureCheck signedOne = check("signed.exe", maker);
  EXPECT_TRUE(signedOne.machineRoot);
  EXPECT_EQ(signedOne.signerKey, maker.pins.signerKeys.front());
  EXPECT_EQ(signedOne.issuerKey, maker.pins.issuerKeys.front());

  const SignatureCheck rekeyed = check("rekeyed-signer.exe", maker);
  EXPECT_TRUE(rekeyed.machineRoot) << "the maker's own CA";
  EXPECT_NE(rekeyed.signerKey, signedOne.signerKey);
  EXPECT_EQ(rekeyed.issuerKey, signedOne.issuerKey);
  EXPECT_TRUE(check("rekeyed-signer.exe", unpinned).trusted) << "only the pin refuses it";

  const SignatureCheck impostor = check("impostor-ca.exe", unpinned);
  EXPECT_FALSE(impostor.machineRoot) << "a CA no machine's root is";
  EXPECT_FALSE(impostor.trusted);

  EXPECT_FALSE(check("signed.exe", noTestRoot).trusted) << "its CA none of the machine's roots";

  // The test CA among the user's own roots changes nothing.
  const ScopedStore userRoots(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
  ASSERT_TRUE(userRoots);
  PCCERT_CONTEXT added = nullptr;
  ASSERT_TRUE(addPemCertificate(userRoots.get(), settings::testSigningRoot, &added));
  Signer afterUserRoot = maker;
  afterUserRoot.roots = std::make_shared<const MachineRoots>("");  // opened with the user's root there
  const SignatureCheck fromUserRoot = check("signed.exe", afterUserRoot);
  CertDeleteCertificateFromStore(added);
  EXPECT_FALSE(fromUserRoot.machineRoot);
  EXPECT_FALSE(fromUserRoot.trusted);
}

// The names read from a valid signature against the maker's: whole names,
// never a part or a look-alike, and the country only where one is set.
TEST(Signature, TheWholeSubjectAndAKnownIssuerNameTheSigner) {
  const Signer maker{"Maker Ltd", "Maker Ltd", "DE", {"Old CA", "Renewed CA"}, {}, nullptr};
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
      {"a signer without names", "", "", "", "", Signer(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesSigner(c.commonName, c.organisation, c.country, c.issuer, c.signer), c.names) << c.what;
  }
}

TEST(Signature, WhatIsCheckedIsTheFileHeldNotTheName) {
  // The name could stand for another file by the time it is read.
  const ScopedHandle held = openForReading(program("signed.exe"));
  ASSERT_TRUE(held);
  // A signed file under an unsigned one's name passes, so the bytes behind the handle decide. The
  // name alone would have given the opposite answer.
  EXPECT_TRUE(checkSignature(held.get(), program("unsigned.exe"), makerSigner()).trusted);
  const ScopedHandle other = openForReading(program("unsigned.exe"));
  ASSERT_TRUE(other);
  // The reverse, which also rules out a check that accepts whatever it is given: the name of a
  // signed program does not help an unsigned file.
  EXPECT_FALSE(checkSignature(other.get(), program("signed.exe"), makerSigner()).trusted);
}

}  // namespace
