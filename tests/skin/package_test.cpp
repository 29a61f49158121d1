// The packed skin as the program carries it: the archive's shape, its
// pictures, and the two documents.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "tests/skin/skin_fixture.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/markup/values.h"
#include "toolkit/resources/pictures.h"
#include "toolkit/window.h"

namespace {

TEST(SkinArchive, HoldsTheLayoutsAndPicturesAtItsRootAllDeflated) {
  const std::vector<uint8_t>& bytes = packedSkin();
  ASSERT_FALSE(bytes.empty()) << KORVANE_SKIN_ARCHIVE;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  ASSERT_NE(source, nullptr);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);

  int commentLength = -1;
  zip_get_archive_comment(archive, &commentLength, ZIP_FL_ENC_RAW);
  EXPECT_EQ(commentLength, 0);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::set<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
    const std::string name = stat.name;
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name << " is not at the root";
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << name;
    EXPECT_EQ(stat.encryption_method, ZIP_EM_NONE) << name;
    names.insert(name);
  }
  zip_discard(archive);

  std::set<std::string> expected(kLayouts.begin(), kLayouts.end());
  for (const PackagePicture& picture : kPictures) expected.insert(picture.name);
  expected.insert("texts.xml");  // every language's table
  EXPECT_EQ(names, expected);
  EXPECT_EQ(static_cast<size_t>(count), names.size()) << "no entry twice";
}

// The first frame's start-of-frame marker: 0xC0 for a baseline JPEG; 0 when
// none comes before the scan.
int jpegFrameMarker(std::string_view bytes) {
  if (bytes.substr(0, 2) != "\xFF\xD8") return 0;
  size_t at = 2;
  while (at + 4 <= bytes.size() && static_cast<uint8_t>(bytes[at]) == 0xFF) {
    const int marker = static_cast<uint8_t>(bytes[at + 1]);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) return marker;
    if (marker == 0xDA) return 0;
    at += 2 + (static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]));
  }
  return 0;
}

TEST(SkinPictures, EachDecodesInItsFormatAtTheSizeItsLayoutsExpect) {
  const auto skin = makeSkin();
  for (const PackagePicture& wanted : kPictures) {
    const std::string bytes = entry(*skin, wanted.name);
    Picture picture;
    ASSERT_TRUE(decodePicture(bytes, picture)) << wanted.name;
    if (wanted.named()) {
      EXPECT_EQ(picture.width, wanted.width) << wanted.name;
      EXPECT_EQ(picture.height, wanted.height) << wanted.name;
    }
    if (wanted.format == Format::kPng) {
      // IHDR: 8 bits per channel, colour type 6 (RGBA).
      ASSERT_GT(bytes.size(), 26u) << wanted.name;
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n") << wanted.name;
      EXPECT_EQ(bytes[24], 8) << wanted.name;
      EXPECT_EQ(bytes[25], 6) << wanted.name << " has no alpha channel";
    } else {
      EXPECT_EQ(jpegFrameMarker(bytes), 0xC0) << wanted.name << " is no baseline JPEG";
    }
  }
}

TEST(SkinPictures, TheWindowsNameExactlyThePicturesWithAFixedSize) {
  const auto skin = makeSkin();
  // The installing page's second banner is named by the code that swaps it in.
  std::set<std::string> named = {"bg1.jpg"};
  const auto collect = [&](std::string_view attribute, std::string_view value) {
    if (attribute.size() >= 5 && attribute.substr(attribute.size() - 5) == "image") {
      named.insert(parseImageDescriptor(value).file);
    }
  };
  for (const std::string& layout : kLayouts) {
    walkLayout(*skin, layout, [&](const pugi::xml_node& element, const std::string&) {
      for (const pugi::xml_attribute& attribute : element.attributes()) {
        collect(attribute.name(), attribute.value());
        if (std::string_view(element.name()) == "Default" && std::string_view(attribute.name()) == "value") {
          for (const auto& [name, value] : parseAttributeList(attribute.value())) collect(name, value);
        }
      }
    });
  }
  std::set<std::string> expected;
  for (const PackagePicture& wanted : kPictures) {
    if (wanted.named()) expected.insert(wanted.name);
  }
  EXPECT_EQ(named, expected);
}

// Code points of a UTF-8 text.
size_t characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(SkinDocuments, OneLabelPerLineInTheDocumentWindowsStructure) {
  const struct {
    const char* layout;
    size_t bodyLines;
    int headings;
  } documents[] = {
      {"eula.xml", 402, 0},
      {"privacypolicy.xml", 243, 28},
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document.layout);
    SkinWindow built(document.layout);
    ASSERT_TRUE(built.loaded) << built.loaded.description();
    CContainerUI* column = built.window.root()->asContainer()->childAt(1)->asContainer();
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->count(), 2 + document.bodyLines);

    int headings = 0;
    bool previousEmpty = true;  // the body starts with a paragraph
    for (size_t i = 0; i < column->count(); ++i) {
      auto* line = dynamic_cast<CLabelUI*>(column->childAt(i));
      ASSERT_NE(line, nullptr) << "line " << i;
      const std::string& text = line->text();
      EXPECT_LE(characters(text), 126u) << text;
      EXPECT_EQ(line->textColor(), 0u) << "line " << i;  // "#000000": the default, black
      EXPECT_TRUE(line->showHtml());
      if (i < 2) {
        EXPECT_EQ(line->font(), 6);
        EXPECT_EQ(line->fixedHeight(), i == 0 ? 30 : 20);
        EXPECT_EQ(text.empty(), i == 1) << "the title line, then an empty one";
        continue;
      }
      if (line->font() == 5) {
        ++headings;
        EXPECT_EQ(line->fixedHeight(), 18) << text;
        EXPECT_TRUE(previousEmpty) << text << ": a heading follows an empty line";
        EXPECT_FALSE(text.empty());
      } else {
        EXPECT_EQ(line->font(), 0) << text;
        EXPECT_EQ(line->fixedHeight(), 16) << text;
        EXPECT_FALSE(text.empty() && previousEmpty) << "line " << i << ": one empty line between paragraphs";
      }
      previousEmpty = text.empty();
    }
    EXPECT_FALSE(previousEmpty) << "the body ends with text";
    EXPECT_EQ(headings, document.headings);
  }
}

}  // namespace
