// The signature check on Korvane.exe as the build signed it, and spoilt:
// unsigned, changed after signing, signed by someone else.
#include "system/signature.h"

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
  const std::string maker = settings::makerSigner;
  const struct {
    const char* file;
    std::string signer;
    bool trusted;
    LONG status;
    std::string subject;
  } cases[] = {
      {"signed.exe", maker, true, ERROR_SUCCESS, maker},
      {"unsigned.exe", maker, false, TRUST_E_NOSIGNATURE, ""},
      {"tampered.exe", maker, false, TRUST_E_BAD_DIGEST, ""},
      {"other-signer.exe", maker, false, ERROR_SUCCESS, KORVANE_OTHER_SIGNER},
      // The name must be the whole name, not a part or a look-alike.
      {"signed.exe", maker.substr(0, maker.size() - 1), false, ERROR_SUCCESS, maker},
      {"signed.exe", maker + " ", false, ERROR_SUCCESS, maker},
      {"signed.exe", "", false, ERROR_SUCCESS, maker},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " for \"" + c.signer + "\"");
    const ScopedHandle file = openForReading(program(c.file));
    ASSERT_TRUE(file);
    const SignatureCheck check = checkSignature(file.get(), program(c.file), c.signer);
    EXPECT_EQ(check.trusted, c.trusted);
    EXPECT_EQ(check.status, c.status);
    EXPECT_EQ(check.subject, c.subject);
  }
}

TEST(Signature, WhatIsCheckedIsTheFileHeldNotTheName) {
  // The name could stand for another file by the time it is read.
  const ScopedHandle held = openForReading(program("signed.exe"));
  ASSERT_TRUE(held);
  EXPECT_TRUE(checkSignature(held.get(), program("unsigned.exe"), settings::makerSigner).trusted);
  const ScopedHandle other = openForReading(program("unsigned.exe"));
  ASSERT_TRUE(other);
  EXPECT_FALSE(checkSignature(other.get(), program("signed.exe"), settings::makerSigner).trusted);
}

}  // namespace
