// The release manifest: read exactly as written or not at all, signed by a
// key the installer knows, and the rules a package keeps: product, version
// against the announced, installed and built-in ones, every entry listed.
#include "release/release_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Signed with the key kKeyA (openssl dgst -sha256 -sign, DER unpacked).
constexpr char kSigned[] =
    "korvane release 1\n"
    "product Korvane\n"
    "version 9.2.190\n"
    "date 2027-01-02\n"
    "entry 5 2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824 Korvane.exe\n"
    "entry 0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 data/empty file.txt\n"
    "key test-a\n"
    "signature 88e6451d44398bf4ebe3bab8f4028f58a60fac7a7fd8335ede80fd685dc058c1"
    "0da46556ae96a16844c396a84edce21681fca7753ac1b21e2c452c9ea0ed8118\n";
// 128 hex digits handed to p256FromHex. It has to be the public half of the key that signed
// kSigned: a new signature made with another key needs this constant changed along with it, or the
// cases below that expect a valid signature fail.
constexpr char kKeyA[] =
    "3394385863b63240ec8bc0b718723218b0987ff9e567922cfc326bdbe04dc26f"
    "c51f9895accc2791edd161e1697b6ec3b6f75d03623448e9810e5bcf0d62179d";
// Well formed but not the signer of kSigned, so a refusal with it comes from the signature check
// and not from a key that could not be read.
constexpr char kKeyB[] =
    "96b50c6a7739e9e97149eb8669d995dba94f2bf5a4190421fa0636262b55f03f"
    "648a1085edc9e7eb672a6a374d282931475f18e14120c8c5aa33fb82fc364b79";

// Changes the first occurrence only. When the pattern is not there it records a failure and
// returns the text unchanged, so a case whose pattern no longer matches kSigned is reported
// instead of quietly testing the unedited manifest.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ReleaseManifest, ReadsWhatTheReleaseToolWrites) {
  std::string why;
  // The reader returns an empty optional on refusal, so the assertion must stop the test before
  // anything is dereferenced; the reason goes into the failure message.
  const std::optional<ReleaseManifest> manifest = readReleaseManifest(kSigned, why);
  ASSERT_TRUE(manifest) << why;
  EXPECT_EQ(manifest->product, "Korvane");
  EXPECT_EQ(manifest->version, "9.2.190");
  EXPECT_EQ(manifest->date, "2027-01-02");
  EXPECT_EQ(manifest->keyId, "test-a");
  ASSERT_EQ(manifest->entries.size(), 2u);
  EXPECT_EQ(manifest->entries[0].name, "Korvane.exe");
  EXPECT_EQ(manifest->entries[0].size, 5u);
  // The digest is held in decoded form; turning it back into hex checks that no digit was lost or
  // swapped while reading.
  EXPECT_EQ(hexOf(manifest->entries[0].digest), "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  EXPECT_EQ(manifest->entries[1].name, "data/empty file.txt");
  // The signed bytes end right before the word "signature", so the key line and its newline are
  // part of them: the key id is covered by the signature too.
  EXPECT_EQ(manifest->signedPart, std::string_view(kSigned).substr(0, std::string_view(kSigned).find("signature ")));
}

// Apart from the empty text, each case is kSigned with one edit, so the refusal can be put down to
// that edit. No key is involved: these are faults of form, found while reading.
TEST(ReleaseManifest, RefusesWhatIsNotExactlyOne) {
  const std::string text = kSigned;
  // The whole line with its newline, so that entry + entry yields two complete lines and the
  // repeated name is all that is wrong. It must match the line in kSigned exactly.
  const std::string entry = "entry 5 2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824 Korvane.exe\n";
  // Lengths are missed by little on purpose: the short digest has 63 digits instead of 64, and the
  // cut signature loses the newline and two digits, then gets its newline back, leaving 126 of
  // 128.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another kind", replaced(text, "korvane release 1", "korvane release 2")},
      {"no product", replaced(text, "product Korvane\n", "")},
      {"a version that is none", replaced(text, "version 9.2.190", "version 9.2.x")},
      {"a version of five numbers", replaced(text, "version 9.2.190", "version 1.2.3.4.5")},
      {"no date", replaced(text, "date 2027-01-02\n", "")},
      {"a date that is none", replaced(text, "date 2027-01-02", "date 2027-1-2")},
      {"a size that is none", replaced(text, "entry 5 ", "entry five ")},
      {"a size with a leading zero", replaced(text, "entry 5 ", "entry 05 ")},
      {"a short digest", replaced(text, "2cf24dba", "2cf24db")},
      {"no name", replaced(text, " Korvane.exe\n", " \n")},
      {"a name with a control character", replaced(text, "Korvane.exe", "Korvane\t.exe")},
      {"the same name twice", replaced(text, entry, entry + entry)},
      {"the manifest naming itself", replaced(text, " Korvane.exe", " release.manifest")},
      {"a line nobody knows", replaced(text, "key test-a", "comment hi\nkey test-a")},
      {"a key id that is none", replaced(text, "key test-a", "key test a")},
      {"no key line", replaced(text, "key test-a\n", "")},
      {"a cut signature", text.substr(0, text.size() - 3) + "\n"},
      {"no signature", text.substr(0, text.find("signature "))},
      {"no end of the last line", text.substr(0, text.size() - 1)},
      {"more after the signature", text + "entry 0 " + std::string(64, '0') + " x\n"},
      {"carriage returns", replaced(text, "product Korvane\n", "product Korvane\r\n")},
      {"larger than any manifest", text + std::string(kMaxReleaseManifestBytes, '\n')},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a reason left by an earlier refusal cannot satisfy the check that
    // this one gave its own.
    std::string why;
    EXPECT_FALSE(readReleaseManifest(c.text, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Returns a list of one because that is what signedByKnownKey takes; a case that needs several
// keys joins such lists. Hex that does not read is recorded as a failure, but the list is still
// returned.
std::vector<ReleaseKey> keys(const char* id, const char* hex) {
  ReleaseKey key;
  key.id = id;
  EXPECT_TRUE(p256FromHex(hex, key.key));
  return {key};
}

// Reading and verifying are separate steps, and each edited text here still reads. The edits
// therefore keep the form intact: 2cf24dba becomes 2cf24dbb, still 64 digits, and 88e6 becomes
// 88e7, still 128.
TEST(ReleaseManifest, SignedOnlyByTheKeyOfItsIdOverEveryByteBeforeTheSignature) {
  const std::string text = kSigned;
  const struct {
    const char* what;
    std::string text;
    std::vector<ReleaseKey> keys;
    bool signedByIt;
  } cases[] = {
      {"as signed", text, keys("test-a", kKeyA), true},
      {"among other keys", text, [] {
         // The key that does not fit comes first, so a check that tried only the head of the list
         // would fail here; the key has to be found by its id.
         std::vector<ReleaseKey> list = keys("old", kKeyB);
         list.push_back(keys("test-a", kKeyA)[0]);
         return list;
       }(), true},
      {"another key under its id", text, keys("test-a", kKeyB), false},
      {"its key under another id", text, keys("test-b", kKeyA), false},
      {"no keys", text, {}, false},
      {"the version changed", replaced(text, "9.2.190", "9.2.191"), keys("test-a", kKeyA), false},
      {"a size changed", replaced(text, "entry 5 ", "entry 6 "), keys("test-a", kKeyA), false},
      {"a digest changed", replaced(text, "2cf24dba", "2cf24dbb"), keys("test-a", kKeyA), false},
      {"a name changed", replaced(text, "Korvane.exe", "korvane.exe"), keys("test-a", kKeyA), false},
      {"an entry dropped", replaced(text, "entry 0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 "
                                          "data/empty file.txt\n", ""),
       keys("test-a", kKeyA), false},
      {"the date changed", replaced(text, "2027-01-02", "2027-01-03"), keys("test-a", kKeyA), false},
      {"the signature changed", replaced(text, "signature 88e6", "signature 88e7"), keys("test-a", kKeyA), false},
  };
  for (const auto& c : cases) {
    std::string why;
    const std::optional<ReleaseManifest> manifest = readReleaseManifest(c.text, why);
    // Must hold even for the altered texts: if one were refused while reading, the case would say
    // nothing about the signature.
    ASSERT_TRUE(manifest) << c.what << ": " << why;
    EXPECT_EQ(signedByKnownKey(*manifest, c.keys, why), c.signedByIt) << c.what;
  }
}

// Leaves date, key id and signature unset. The package rules are judged without them, so a caller
// that needs a signed manifest has to call signedByKnownKey as well.
ReleaseManifest manifestOf(std::string version, std::vector<ReleaseEntry> entries) {
  ReleaseManifest manifest;
  manifest.product = "Korvane";
  manifest.version = std::move(version);
  manifest.entries = std::move(entries);
  return manifest;
}

TEST(ReleaseManifest, APackageKeepsTheProductTheVersionsAndItsEntries) {
  const std::vector<ReleaseEntry> listed = {{"Korvane.exe", 5, {}}, {"data/core.pak", 9, {}}};
  // Archive entries carry a name and a size but no digest, so the rules can compare only those
  // two; the digests are reached through the entries handed back in found.
  const std::vector<ArchiveEntry> archive = {{"Korvane.exe", 5}, {"data/core.pak", 9}};
  // Product and built-in version stay fixed, so a case varies only the announced and the installed
  // version. The built-in one is a lower bound: 9.2.100 is refused since 100 is less than 190,
  // even with nothing installed.
  const auto expect = [](std::string announced, std::string installed) {
    ReleaseExpectations expected;
    expected.product = "Korvane";
    expected.announcedVersion = std::move(announced);
    expected.installedVersion = std::move(installed);
    expected.builtInVersion = "9.2.190";
    return expected;
  };
  // Versions match by number, not by text: 9.3 announced accepts a manifest of 9.3.0. One that
  // cannot be read is treated by its source: "unknown" as the installed version is ignored,
  // "latest" as the announced one refuses the package.
  const struct {
    const char* what;
    ReleaseManifest manifest;
    std::vector<ArchiveEntry> archive;
    ReleaseExpectations expected;
    bool installs;
  } cases[] = {
      {"a first installation", manifestOf("9.2.190", listed), archive, expect("9.2.190", ""), true},
      {"entries in another order", manifestOf("9.2.190", listed), {archive[1], archive[0]}, expect("", ""), true},
      {"nothing announced", manifestOf("9.3", listed), archive, expect("", "9.2.190"), true},
      {"an update", manifestOf("9.3.0", listed), archive, expect("9.3", "9.2.190"), true},
      {"a repair: the installed version again", manifestOf("9.3.0", listed), archive, expect("9.3.0", "9.3.0"), true},
      {"an installed version that is none counts for nothing", manifestOf("9.2.190", listed), archive,
       expect("", "unknown"), true},
      {"another product", [&] {
         // Only the product differs, and the new name begins with the expected one, so comparing
         // just the beginning would wrongly accept it.
         ReleaseManifest other = manifestOf("9.2.190", listed);
         other.product = "Korvane Pro";
         return other;
       }(), archive, expect("", ""), false},
      {"another version than announced", manifestOf("9.3.1", listed), archive, expect("9.3.0", ""), false},
      {"an announced version that is none", manifestOf("9.3.1", listed), archive, expect("latest", ""), false},
      {"older than the installed one", manifestOf("9.2.200", listed), archive, expect("9.2.200", "9.3.0"), false},
      {"older than this installer's", manifestOf("9.2.100", listed), archive, expect("9.2.100", ""), false},
      {"an entry the manifest does not list", manifestOf("9.2.190", listed),
       {archive[0], archive[1], {"extra.dll", 1}}, expect("", ""), false},
      {"an entry twice", manifestOf("9.2.190", listed), {archive[0], archive[1], archive[1]}, expect("", ""), false},
      {"an entry missing", manifestOf("9.2.190", listed), {archive[0]}, expect("", ""), false},
      {"a size other than listed", manifestOf("9.2.190", listed), {archive[0], {"data/core.pak", 10}},
       expect("", ""), false},
      {"a name's case other than listed", manifestOf("9.2.190", listed), {archive[0], {"Data/core.pak", 9}},
       expect("", ""), false},
  };
  for (const auto& c : cases) {
    std::string why;
    std::vector<const ReleaseEntry*> found;
    EXPECT_EQ(releaseRulesHold(c.manifest, c.archive, c.expected, why, &found), c.installs) << c.what << ": " << why;
    // A refusal must give its reason, and what found holds is then left unchecked; only after
    // success are its pointers looked at.
    if (!c.installs) {
      EXPECT_FALSE(why.empty()) << c.what;
      continue;
    }
    // Each archive entry's own, in the archive's order: the digest it is held to.
    ASSERT_EQ(found.size(), c.archive.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i]->name, c.archive[i].name) << c.what;
  }
}

// The accepted forms are one to four numbers joined by single dots. The longest number accepted
// here has nine digits; 1234567890, with ten, is refused.
TEST(ReleaseVersions, NumbersComparedOneByOne) {
  for (const char* good : {"9", "9.2", "9.2.190", "1.0.0.0", "0.0.0", "123456789.1"}) {
    EXPECT_TRUE(isReleaseVersion(good)) << good;
  }
  for (const char* bad : {"", ".", "9.", ".9", "9..2", "9.2-beta", "v9", "1.2.3.4.5", "1234567890", "9 .2"}) {
    EXPECT_FALSE(isReleaseVersion(bad)) << bad;
  }
  // Parts that are not written count as zero, so 9.2 equals 9.2.0. Comparison is numeric from the
  // left: 9.10 is above 9.9.9 because 10 is more than 9, though as text it would sort below.
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"9.2.190", "9.2.190", 0}, {"9.2", "9.2.0", 0},    {"9.2.190", "9.10", -1},
      {"9.10", "9.9.9", 1},      {"10.0", "9.99.99", 1}, {"9.2.190", "9.2.191", -1},
      {"09.2", "9.2", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareReleaseVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // The swapped call must give the exact opposite, so the result has to be -1, 0 or 1 and not
    // just any negative or positive number.
    EXPECT_EQ(compareReleaseVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

// A bad item costs only itself: the id with a space and the key that is too short are dropped, the
// good ones on either side stay in their order, and the closing semicolon adds nothing.
TEST(ReleaseKeys, ReadFromTheSettingAndTheRestLeftOut) {
  const std::string list = std::string("2027a=") + kKeyA + ";bad key=" + kKeyB + ";short=abcd;2028b=" + kKeyB + ";";
  const std::vector<ReleaseKey> read = readReleaseKeys(list);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].id, "2027a");
  EXPECT_EQ(read[1].id, "2028b");
  P256PublicKey b{};
  ASSERT_TRUE(p256FromHex(kKeyB, b));
  // Compared as a decoded key, which shows that 2028b got its own hex digits and not those of
  // 2027a.
  EXPECT_EQ(read[1].key, b);
  EXPECT_TRUE(readReleaseKeys("").empty());
}

}  // namespace
