// ZipExtractor over real archives in scratch folders: what lands where, in
// which order, and the exact text of every way of failing.
#include "extract/zip_extractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "crypto/sha256.h"
#include "tests/extract/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

// Unpacks archives written on the spot and compares the files on disk, and the failure text, with
// what each case expects. writeZip fills package, extract() unpacks it into dest and at() names a
// result there; errorText starts as kTextBefore, so a success that should leave it alone can be
// checked. strays() lists the whole scratch folder, which shows anything that landed beside the
// destination. Tests that loop over cases remove dest between rounds, so one case's files cannot
// pass for another's.
class Extraction : public ExtractionTest {
 protected:
  // Whatever the extraction left outside the destination folder.
  std::vector<std::string> strays() const {
    std::vector<std::string> found;
    for (const std::string& path : listTree(scratch.path().string())) {
      // Paths come relative to the scratch folder with "/" separators, so plain text comparison is
      // enough. The prefix below ends in "/" so that a neighbour whose name merely begins like the
      // destination's still counts as a stray.
      const bool input = inputs.count(path) != 0;
      const bool inside =
          path == "root" || path == "root/Korvane" || path.rfind("root/Korvane/", 0) == 0;
      if (!input && !inside) found.push_back(path);
    }
    return found;
  }

  // Files the tests put into the scratch folder themselves. A test that adds another must list it
  // here, or strays() reports it.
  std::set<std::string> inputs = {"package.zip"};
};

TEST_F(Extraction, UnpacksStoredAndDeflatedEntriesIntoAMissingFolder) {
  const std::string program = sampleContent(3 * 1024 * 1024 + 7, 1);  // several reads long
  const std::string library = sampleContent(70000, 2);
  const std::string data = sampleContent(1000, 3);
  writeZip(package, {{"Korvane.exe", program},
                     {"lib/core.dll", library, FixtureEntry::kStored},
                     {"lib/deep/er/data.bin", data},
                     {"empty.txt", ""},
                     {"readme.txt", "short", FixtureEntry::kStored}});
  // Nothing made the folder beforehand, so the extraction has to create it, and the nested
  // lib/deep/er as well.
  ASSERT_FALSE(fs::exists(dest));

  ASSERT_TRUE(extract()) << errorText;
  EXPECT_EQ(errorText, kTextBefore);
  // Compared inside EXPECT_TRUE so that a mismatch prints one line, not megabytes of content.
  EXPECT_TRUE(fileContent(at("Korvane.exe")) == program) << "Korvane.exe differs";
  EXPECT_TRUE(fileContent(at("lib/core.dll")) == library) << "lib/core.dll differs";
  EXPECT_EQ(fileContent(at("lib/deep/er/data.bin")), data);
  // fileContent gives nullopt for a file it cannot open, so this also proves that the empty file
  // was created.
  EXPECT_EQ(fileContent(at("empty.txt")), "");
  EXPECT_EQ(fileContent(at("readme.txt")), "short");
  EXPECT_EQ(strays(), std::vector<std::string>());
}

TEST_F(Extraction, NamesThatClimbOutLandInsideTheFolder) {
  struct Case {
    const char* name;
    const char* landsAt;
  };
  // Drive letters, leading separators and ".." steps vanish, and both kinds of slash separate. A
  // step up also takes back the folder before it: "sub/../lib/y.dll" lands at lib/y.dll. Server
  // and share names stay as ordinary folders.
  const Case cases[] = {
      {"../x.dll", "x.dll"},
      {"../../x.dll", "x.dll"},
      {"sub/../../x.dll", "x.dll"},
      {"C:\\x.dll", "x.dll"},
      {"sub/../lib/y.dll", "lib/y.dll"},
      {"/abs/z.dll", "abs/z.dll"},
      {"\\\\server\\share\\z.dll", "server/share/z.dll"},
      {"win\\style\\w.dll", "win/style/w.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each entry holds its own name as content, so the file found can be traced to the case that
    // wrote it.
    writeZip(package, {{c.name, c.name}});
    EXPECT_TRUE(extract()) << errorText;
    EXPECT_EQ(fileContent(at(c.landsAt)), c.name);
    EXPECT_EQ(strays(), std::vector<std::string>());
    // Four of the cases land at x.dll; clearing the folder makes each one write it anew.
    fs::remove_all(dest);
  }
}

TEST_F(Extraction, LaterEntriesReplaceEarlierOnesAndExistingFiles) {
  fs::create_directory(dest);
  // Longer than its replacement, so a file overwritten without being cut short would show a
  // leftover tail.
  std::ofstream(at("x.dll"), std::ios::binary) << "an older and much longer x.dll";
  std::ofstream(at("keep.txt"), std::ios::binary) << "kept";
  // Both names come down to x.dll, and the entry later in the archive wins.
  writeZip(package, {{"x.dll", "first"}, {"../x.dll", "second"}});

  ASSERT_TRUE(extract()) << errorText;
  EXPECT_EQ(fileContent(at("x.dll")), "second");
  EXPECT_EQ(fileContent(at("keep.txt")), "kept");
}

TEST_F(Extraction, AnArchiveWithoutEntriesWritesNothing) {
  writeZip(package, {});
  EXPECT_TRUE(extract()) << errorText;
  EXPECT_EQ(errorText, kTextBefore);
  // The folder is made for entries, not up front, so an empty archive leaves no trace.
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(Extraction, FolderEntriesMakeEmptyFolders) {
  writeZip(package, {{"logs/", "", FixtureEntry::kFolder},
                     {"cache/img/", "", FixtureEntry::kFolder},
                     {"data\\empty\\", ""}});  // a folder by its name alone
  ASSERT_TRUE(extract()) << errorText;
  for (const char* folder : {"logs", "cache/img", "data/empty"}) {
    EXPECT_TRUE(fs::is_directory(at(folder))) << folder;
    EXPECT_TRUE(fs::is_empty(at(folder))) << folder;
  }
}

TEST_F(Extraction, NamesInUtf8AndInTheMakersCodePage) {
  // These bytes are not valid UTF-8, and the entry is not flagged as such, so the name must pass
  // through as it is.
  FixtureEntry legacy("d\xE9j\xE0.txt", "legacy");
  legacy.legacyName = true;
  writeZip(package, {{"caf\xC3\xA9/na\xC3\xAFve.txt", "utf-8"}, legacy});
  ASSERT_TRUE(extract()) << errorText;
#ifdef _WIN32
  // Written through the ANSI calls: Western code page text.
  EXPECT_EQ(fileContent(at("caf\xE9/na\xEFve.txt")), "utf-8");
#else
  EXPECT_EQ(fileContent(at("caf\xC3\xA9/na\xC3\xAFve.txt")), "utf-8");
#endif
  EXPECT_EQ(fileContent(at("d\xE9j\xE0.txt")), "legacy");
}

TEST_F(Extraction, PathLimitIsTheLastCharacterThatFits) {
  // The limit covers the folder, one separator and the name. The name that fits uses up all of it,
  // and the other has one character more.
  const size_t room = files::kMaxPath - dest.size() - 1;  // characters left for a name
  ASSERT_GT(room, 10u);
  const std::string fits(room, 'f');
  const std::string tooLong(room + 1, 't');

  writeZip(package, {{fits, "fits"}});
  ASSERT_TRUE(extract()) << errorText;
  EXPECT_EQ(fileContent(at(fits)), "fits");

  writeZip(package, {{tooLong, "too long"}});
  EXPECT_FALSE(extract());
  EXPECT_EQ(errorText, "TUnzipItem error code05");
  // A file under the shortened name would mean the name was cut to fit instead of refused. The two
  // names use different letters, so the first file cannot be mistaken for it.
  EXPECT_FALSE(fileContent(at(tooLong.substr(0, room))).has_value());
}

// The free-space check trusted the declared size: data past it is damage,
// and is never written.
TEST_F(Extraction, AnEntryLargerThanItSaysIsStoppedThere) {
  writeZip(package, {{"first.txt", "1"}, {"grown.bin", sampleContent(200000, 6)}});
  declareUnpackedSize(package, "grown.bin", 1000);
  EXPECT_FALSE(extract());
  EXPECT_EQ(errorText, "TUnzipItem error code05");
  // A partial file of up to the declared 1000 bytes may stay behind, and so may none: a missing
  // file counts as empty here.
  EXPECT_LE(fileContent(at("grown.bin")).value_or("").size(), 1000u);
}

// Each file entry's bytes against the SHA-256 the release manifest gave
// it: the CRC is right in every case, as anyone can make it so.
TEST_F(Extraction, EveryFileWithADigestMustHaveIt) {
  const std::string program = sampleContent(600000, 7);
  writeZip(package, {{"Korvane.exe", program}, {"lib/", "", FixtureEntry::kFolder}, {"lib/a.dll", "a"},
                     {"empty.txt", ""}});
  Sha256Digest programDigest{}, aDigest{}, emptyDigest{};
  ASSERT_TRUE(sha256Of(program, programDigest) && sha256Of("a", aDigest) && sha256Of("", emptyDigest));
  Sha256Digest wrong = aDigest;
  // One flipped bit is enough to make the digest another one.
  wrong[0] ^= 1;
  const struct {
    const char* what;
    // Digests match entries by position, so the folder entry takes the second place with nullopt.
    // A list shorter than the archive leaves the remaining entries unchecked.
    std::vector<std::optional<Sha256Digest>> digests;
    bool extracts;
  } cases[] = {
      {"every digest right", {programDigest, std::nullopt, aDigest, emptyDigest}, true},
      {"some entries unchecked", {programDigest}, true},
      {"a changed byte", {programDigest, std::nullopt, wrong, emptyDigest}, false},
      {"another file's digest", {aDigest}, false},
      {"an empty file that should hold something", {programDigest, std::nullopt, aDigest, aDigest}, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(dest);
    // Called directly, not through extract(), because the digests have to be set on the extractor
    // first.
    ZipExtractor extractor;
    extractor.digests = c.digests;
    const Result result = extractor.extractAll(package, dest);
    EXPECT_EQ(result.ok(), c.extracts) << c.what;
    if (!c.extracts) {
      EXPECT_EQ(result.text, "TUnzipItem error code05") << c.what;
    }
  }
}

TEST_F(Extraction, FailuresGiveTheirTexts) {
  const std::string missing = scratch.file("missing.zip");
  const std::string notZip = scratch.file("notzip.zip");
  const std::string emptyFile = scratch.file("empty.zip");
  // The folder above this one does not exist. Only the last folder of the destination may be
  // created, so these cases fail and "missing" must not appear.
  const std::string orphan = joinPath(root, "missing/Korvane");
  inputs.insert({"notzip.zip", "empty.zip"});
  std::ofstream(notZip, std::ios::binary) << "This is a text file, not an archive.\n";
  std::ofstream(emptyFile, std::ios::binary);
  const auto openFailure = [](const std::string& path) {
    return "OpenZip error code 02 " + path + " Couldn't create/open file";
  };

  struct Case {
    std::string what;
    std::vector<FixtureEntry> entries;
    std::string zipPath;
    std::string folder;
    std::string text;
    // Names under the destination that must still exist after the failure: a failed extraction
    // does not take back earlier entries.
    std::vector<std::string> kept;  // written before the failure
    std::function<void()> prepare;  // after the archive is written, if set
  };
  const std::vector<FixtureEntry> one = {{"first.txt", "1"}};
  const std::vector<std::string> first = {"first.txt"};
  const std::string code01 = "param error code:01";
  const std::string code03 = "TSetUnzipBaseDir error code03";
  const std::string code05 = "TUnzipItem error code05";
  const std::string overLimit = joinPath(dest, std::string(260, 'd'));
  const std::vector<Case> cases = {
      {"no package path", one, "", dest, code01, {}, {}},
      {"no folder", one, package, "", code01, {}, {}},
      {"missing package", one, missing, dest, openFailure(missing), {}, {}},
      {"not a ZIP archive", one, notZip, dest, openFailure(notZip), {}, {}},
      {"empty file", one, emptyFile, dest, openFailure(emptyFile), {}, {}},
      {"folder beyond the path limit", one, package, overLimit, code03, {}, {}},
      {"folder whose parent is missing", one, package, orphan, code05, {}, {}},
      {"folder entries only, parent missing", {{"logs/", "", FixtureEntry::kFolder}}, package,
       orphan, code05, {}, {}},
      {"encrypted entry",
       {{"first.txt", "1"}, {"secret.dll", "s", FixtureEntry::kEncrypted}, {"after.txt", "2"}},
       package, dest, code05, first, {}},
      {"damaged stored entry",
       {{"first.txt", "1"}, {"stored.bin", sampleContent(4096, 4), FixtureEntry::kStored}},
       package, dest, code05, first, [&] { corruptEntryData(package, "stored.bin"); }},
      {"damaged deflated entry", {{"first.txt", "1"}, {"deflated.bin", sampleContent(200000, 5)}},
       package, dest, code05, first, [&] { corruptEntryData(package, "deflated.bin"); }},
      {"name beyond the path limit", {{"first.txt", "1"}, {std::string(300, 'n'), "n"}}, package,
       dest, code05, first, {}},
      {"device name", {{"first.txt", "1"}, {"bin/NUL.dll", "n"}}, package, dest, code05, first,
       {}},
      {"file name that comes down to nothing", {{"first.txt", "1"}, {"a/b/..", "n"}}, package,
       dest, code05, first, {}},
      {"a file where a folder is needed", {{"lib/x.dll", "x"}}, package, dest, code05, {"lib"},
       [&] {
         // The case starts with no destination folder, and opening a stream does not create one.
         fs::create_directory(dest);
         std::ofstream(at("lib"), std::ios::binary) << "a file";
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest);
    writeZip(package, c.entries);
    // Has to follow writeZip, since the damaging steps change the archive that was just written.
    if (c.prepare) c.prepare();
    // The previous case left its failure text here.
    errorText = kTextBefore;

    EXPECT_FALSE(extract(c.zipPath, c.folder));
    EXPECT_EQ(errorText, c.text);
    for (const std::string& kept : c.kept) EXPECT_TRUE(fs::exists(at(kept))) << kept;
    // Counts files and folders. One more than the kept ones is allowed for what the failing entry
    // itself began, such as a partial file. In the encrypted case that means first.txt and at most
    // one other.
    const size_t written = fs::exists(dest) ? listTree(dest).size() : 0;
    EXPECT_LE(written, c.kept.size() + 1) << "more than the entries before the failure";
    EXPECT_FALSE(fs::exists(joinPath(root, "missing")));
    EXPECT_EQ(strays(), std::vector<std::string>());
  }
}

}  // namespace
