// The skin archive and its pictures: found without regard to case, decoded
// once, failures remembered, nothing read from outside the current folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/toolkit/png_writer.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/resources/pictures.h"
#include "toolkit/resources/skin_archive.h"

namespace {

TEST(SkinArchive, ReadsEntriesWithoutRegardToCase) {
  SkinArchive archive;
  ASSERT_TRUE(archive.open(writeSkinArchive({{"msgBox.xml", "<Window />"}, {"Big.bin", std::string(5000, 'z')}})));
  // Opening a second archive on the same object is refused, and the reads below still find the
  // first one's entries.
  EXPECT_FALSE(archive.open(writeSkinArchive({{"other.xml", ""}})));  // the first one stays
  std::string out;
  EXPECT_EQ(archive.read("MSGBOX.XML", 100, out), ReadStatus::kOk);
  EXPECT_EQ(out, "<Window />");
  EXPECT_EQ(archive.read("other.xml", 100, out), ReadStatus::kNotFound);
  // The limit is inclusive: 5000 bytes fit a limit of 5000 and not one of 4999. The refused read
  // also empties `out`, which still held the 5000 bytes of the read before.
  EXPECT_EQ(archive.read("big.bin", 5000, out), ReadStatus::kOk);
  EXPECT_EQ(archive.read("big.bin", 4999, out), ReadStatus::kTooLarge);
  EXPECT_TRUE(out.empty());
}

TEST(SkinArchive, RefusesWhatIsNoArchive) {
  SkinArchive archive;
  EXPECT_FALSE(archive.open({}));
  // Only the first bytes of a ZIP entry's header, with no entry and no directory behind them.
  EXPECT_FALSE(archive.open({'P', 'K', 3, 4, 0, 0}));
  std::string out;
  EXPECT_EQ(archive.read("anything", 10, out), ReadStatus::kNotFound);
}

TEST(Pictures, DecodesPngWithAlphaPremultipliedAndJpeg) {
  Picture png;
  ASSERT_TRUE(decodePicture(encodePng(2, 1, {0x80FF0000, 0xFF00FF00}), png));
  EXPECT_EQ(png.width, 2);
  EXPECT_EQ(png.height, 1);
  // Half-transparent red: the colour is multiplied by its alpha, 255 * 128 / 255 = 128, so FF
  // becomes 80. The opaque green next to it stays as it was.
  EXPECT_EQ(png.pixels[0], 0x80800000u);
  EXPECT_EQ(png.pixels[1], 0xFF00FF00u);
  EXPECT_FALSE(png.opaque);

  Picture jpeg;
  ASSERT_TRUE(decodePicture(encodeJpeg(16, 8, std::vector<uint32_t>(128, 0xFF3366CC)), jpeg));
  EXPECT_EQ(jpeg.width, 16);
  EXPECT_TRUE(jpeg.opaque);
  // Pixel 60 is column 12 of row 3 in a picture 16 wide. JPEG loses a little, hence the tolerance
  // of 3 on each channel.
  const uint32_t p = jpeg.pixels[60];
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33, 3);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xCC, 3);

  Picture untouched;
  EXPECT_FALSE(decodePicture("GIF89a", untouched));
  // The signature and IHDR take 33 bytes, so the cut at 40 leaves a readable header and damaged
  // chunks after it. The failure comes late, and still the picture must stay unset.
  EXPECT_FALSE(decodePicture(encodePng(2, 1, {0, 0}).substr(0, 40), untouched));
  EXPECT_EQ(untouched.width, 0);
}

TEST(Pictures, RefusesPicturesBeyondTheSizeLimit) {
  // Refused from the header, before anything is inflated.
  const auto grey = [](uint32_t width, uint32_t height) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colour = 0;
    picture.samples.assign(static_cast<size_t>(width) * height, {0});
    return pngFile(picture);
  };
  Picture picture;
  ASSERT_TRUE(decodePicture(grey(kMaxPictureSide, 1), picture));
  EXPECT_FALSE(decodePicture(grey(kMaxPictureSide + 1, 1), picture));
  // Still the width from the successful call: the refused one did not touch the picture.
  EXPECT_EQ(picture.width, kMaxPictureSide);
}

TEST(Pictures, PlainRelativeNamesOnly) {
  // Two dots are refused as a whole path component, not inside a name such as a..b.png.
  // Backslashes count as separators on every platform, and a drive letter is refused even without
  // a slash after it.
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"logo.png", true},      {"skin/logo.png", true},  {"a..b.png", true},
      {"", false},             {"../logo.png", false},   {"skin\\..\\..\\x.png", false},
      {"/etc/passwd", false},  {"\\\\server\\share\\x.png", false},
      {"C:\\x.png", false},    {"c:x.png", false},       {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPlainRelativeName(c.name), c.plain) << c.name;
}

// Gives each test a skin with one good and one undecodable picture, and an empty folder of its own
// in which loose files are looked up.
class PictureLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share files. Clearing
    // it first removes what a run that never reached TearDown left behind.
    folder = std::filesystem::temp_directory_path() /
             ("korvane_pictures_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    skin = makeSkin({{"Logo.PNG", solidPng(3, 2, 0xFF112233)}, {"broken.png", "not a picture"}});
    skin->pictures().setFallbackFolderForTesting(folder.string());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  void writeLoose(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the next lookup.
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }

  std::filesystem::path folder;
  std::unique_ptr<Skin> skin;
};

TEST_F(PictureLookup, ArchiveFirstAnyCaseDecodedOnce) {
  writeLoose("logo.png", solidPng(1, 1, 0xFFFFFFFF));  // the archive's entry wins
  const Picture* first = skin->pictures().get("logo.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 3);
  // The same pointer, not just an equal picture: both spellings lead to one decoded copy.
  EXPECT_EQ(skin->pictures().get("LOGO.png"), first);
}

TEST_F(PictureLookup, FallsBackToALooseFileAndNeverRetriesAFailure) {
  // This lookup has to come before the file is written, since the miss is what gets remembered.
  EXPECT_EQ(skin->pictures().get("loose.png"), nullptr);
  writeLoose("loose.png", solidPng(4, 4, 0xFF00FF00));
  EXPECT_EQ(skin->pictures().get("loose.png"), nullptr);  // remembered as missing

  // A name not asked for before, so no failure is stored for it. It also shows that loose files
  // are found in this folder, so the null above comes from the remembered miss.
  writeLoose("later.png", solidPng(4, 4, 0xFF00FF00));
  const Picture* later = skin->pictures().get("later.png");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->pixels[0], 0xFF00FF00u);

  EXPECT_EQ(skin->pictures().get("broken.png"), nullptr);
  EXPECT_EQ(skin->pictures().get(""), nullptr);
}

TEST_F(PictureLookup, NeverLeavesTheFolder) {
  // The file really exists, so a null result means the name was refused, not that nothing was
  // there. It lies outside what TearDown removes and is deleted at the end of the test.
  const std::filesystem::path outside = folder.parent_path() / "korvane_outside.png";
  std::ofstream(outside, std::ios::binary) << solidPng(1, 1, 0xFF000000);
  EXPECT_EQ(skin->pictures().get("../korvane_outside.png"), nullptr);
  EXPECT_EQ(skin->pictures().get(outside.string()), nullptr);
  std::filesystem::remove(outside);
}

}  // namespace
