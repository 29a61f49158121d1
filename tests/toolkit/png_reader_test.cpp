// The PNG reader: every colour type, depth, filter and interlacing read as
// the standard says, the skin's own pictures as stb reads them, and files
// that break a rule refused, with nothing written.
#include "toolkit/resources/png_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/toolkit/png_writer.h"
#include "tests/toolkit/stb_png_oracle.h"

namespace {

// The first number bounds the width and the second the count of pixels, as the last two refused
// cases show: a 4 x 3 picture fails at a width of 3 and again at 11 pixels.
constexpr PngLimits kLimits{8192, 16 * 1024 * 1024};

// Samples per pixel. Grey and palette pictures both have one, and so does any number that is no
// colour type.
int channelsOf(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// Samples in a pattern that differs from pixel to pixel and channel to
// channel, below `range` (the palette's size for palette pictures).
PngPicture patterned(uint32_t width, uint32_t height, int colour, int depth, uint32_t range = 0) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.colour = colour;
  picture.depth = depth;
  // Zero stands for the full range of the depth: 4 values at 2 bits, 65536 at 16. A palette
  // smaller than the depth allows needs its own range, or the pattern would index past its end.
  if (range == 0) range = depth == 16 ? 65536 : 1u << depth;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      std::vector<uint16_t> pixel;
      for (int c = 0; c < channelsOf(colour); ++c) {
        // At 16 bits the plain pattern would stay in the low byte for pictures this small, and the
        // high byte, which alone reaches the 8-bit result, would be 0 throughout. With the factor,
        // 7 becomes 28693, or 0x7015, and both bytes vary.
        const uint32_t spread = depth == 16 ? 4099 : 1;
        pixel.push_back(static_cast<uint16_t>(((x * 7 + y * 13 + static_cast<uint32_t>(c) * 5) * spread) % range));
      }
      // Pixels go in row by row from the top, so pixel (x, y) is at y * width + x; packRow in the
      // writer counts on that order.
      picture.samples.push_back(pixel);
    }
  }
  return picture;
}

// Adds a palette whose entries all differ, and alpha for its first `transparent` entries. The two
// counts are not checked against each other or against the depth, so the refused cases can ask for
// 5 alpha values beside 4 colours.
PngPicture withPalette(PngPicture picture, int entries, int transparent) {
  for (int i = 0; i < entries; ++i) {
    picture.palette += static_cast<char>(i * 3);
    picture.palette += static_cast<char>(255 - i);
    picture.palette += static_cast<char>(i * 11);
  }
  // Alpha climbs in steps of 40 and wraps at 256: entry 0 is clear, entry 1 has 40, entry 7 has
  // 280 - 256 = 24.
  for (int i = 0; i < transparent; ++i) picture.transparency += static_cast<char>(i * 40);
  return picture;
}

// tRNS's key: the samples of pixel `index`, two bytes each.
PngPicture keyedAt(PngPicture picture, size_t index) {
  // The key is written at the picture's own depth, high byte first. In the 2-bit grey case pixel 1
  // has sample 3, so the key is the bytes 0 and 3, not 3 stretched to 255.
  for (uint16_t sample : picture.samples[index]) {
    picture.transparency += static_cast<char>(sample >> 8);
    picture.transparency += static_cast<char>(sample);
  }
  return picture;
}

// What the standard says each pixel is, as 8-bit straight RGBA.
std::vector<uint8_t> expectedRgba(const PngPicture& picture) {
  // Brings a sample to 8 bits. Below 16 bits the largest value must become 255, and the division
  // is exact because 1, 3, 15 and 255 all divide 255: at 2 bits a 1 becomes 85. At 16 bits the
  // high byte is kept, so 0x7015 becomes 0x70.
  const auto eight = [&](uint16_t sample) {
    if (picture.depth == 16) return static_cast<uint8_t>(sample >> 8);
    return static_cast<uint8_t>(sample * 255 / ((1 << picture.depth) - 1));
  };
  // Goes through uint8_t because char may be signed: a byte of 0x80 or more would turn negative
  // and spoil the key put together from two bytes below.
  const auto byte = [](const std::string& text, size_t at) { return static_cast<uint8_t>(text[at]); };
  std::vector<uint8_t> out;
  for (const std::vector<uint16_t>& s : picture.samples) {
    uint8_t rgba[4] = {0, 0, 0, 255};
    switch (picture.colour) {
      case 3:
        for (int c = 0; c < 3; ++c) rgba[c] = byte(picture.palette, s[0] * 3u + static_cast<unsigned>(c));
        // tRNS may be shorter than the palette; entries past its end keep the 255 set above.
        if (s[0] < picture.transparency.size()) rgba[3] = byte(picture.transparency, s[0]);
        break;
      case 0:
      case 4:
        rgba[0] = rgba[1] = rgba[2] = eight(s[0]);
        if (picture.colour == 4) rgba[3] = eight(s[1]);
        // The raw sample is compared, before it is cut to 8 bits. Two 16-bit greys with the same
        // high byte look alike in the result, yet only the one equal to the key in both bytes
        // becomes clear.
        if (picture.colour == 0 && !picture.transparency.empty() &&
            s[0] == (byte(picture.transparency, 0) << 8 | byte(picture.transparency, 1))) {
          rgba[3] = 0;
        }
        break;
      default: {
        // Starts as a match for a keyed RGB picture, and any channel that differs from its two key
        // bytes clears it. The pixel turns transparent only when all three agree; its colour is
        // kept and just the alpha becomes 0.
        bool key = !picture.transparency.empty() && picture.colour == 2;
        for (int c = 0; c < 3; ++c) {
          rgba[c] = eight(s[static_cast<size_t>(c)]);
          if (key && s[static_cast<size_t>(c)] != (byte(picture.transparency, 2u * c) << 8 |
                                                    byte(picture.transparency, 2u * c + 1))) {
            key = false;
          }
        }
        if (picture.colour == 6) rgba[3] = eight(s[3]);
        if (key) rgba[3] = 0;
        break;
      }
    }
    out.insert(out.end(), rgba, rgba + 4);
  }
  return out;
}

PngPicture filteredBy(PngPicture picture, std::vector<int> filters) {
  picture.filters = std::move(filters);
  return picture;
}

PngPicture interlaced(PngPicture picture) {
  picture.interlaced = true;
  return picture;
}

TEST(PngReader, ReadsEveryColourTypeDepthFilterAndInterlacing) {
  // The writer deals these out row by row and starts again after the last, so a picture needs at
  // least five rows, counted over all passes when interlaced, to use each filter.
  const std::vector<int> all = {0, 1, 2, 3, 4};
  const struct {
    const char* name;
    PngPicture picture;
  } cases[] = {
      {"RGBA, 8 bits, every filter", filteredBy(patterned(7, 5, 6, 8), all)},
      {"RGBA, 16 bits", filteredBy(patterned(3, 2, 6, 16), {4, 3})},
      {"RGB, 8 bits, keyed", keyedAt(filteredBy(patterned(4, 3, 2, 8), all), 5)},
      {"RGB, 16 bits, keyed", keyedAt(patterned(4, 3, 2, 16), 2)},
      {"grey, 1 bit, a row not a whole byte", filteredBy(patterned(13, 3, 0, 1), {1, 2, 3, 4})},
      {"grey, 2 bits, keyed", keyedAt(patterned(5, 2, 0, 2), 1)},
      {"grey, 4 bits", filteredBy(patterned(3, 3, 0, 4), all)},
      {"grey, 16 bits, keyed", keyedAt(patterned(3, 2, 0, 16), 4)},
      {"grey and alpha, 8 bits", filteredBy(patterned(4, 4, 4, 8), all)},
      {"grey and alpha, 16 bits", patterned(2, 2, 4, 16)},
      {"palette, 1 bit", withPalette(patterned(9, 2, 3, 1), 2, 1)},
      {"palette, 2 bits, alpha for some entries", withPalette(filteredBy(patterned(6, 3, 3, 2), all), 4, 2)},
      {"palette, 4 bits, fewer entries than the depth allows", withPalette(patterned(5, 5, 3, 4, 10), 10, 10)},
      {"palette, 8 bits", withPalette(filteredBy(patterned(16, 4, 3, 8, 200), all), 200, 0)},
      {"RGBA, interlaced, every pass partly filled", interlaced(filteredBy(patterned(9, 7, 6, 8), all))},
      {"palette, 2 bits, interlaced", interlaced(withPalette(patterned(5, 3, 3, 2), 4, 4))},
      {"grey, 16 bits, interlaced", interlaced(patterned(10, 9, 0, 16))},
      {"one pixel, interlaced: six passes empty", interlaced(patterned(1, 1, 2, 8))},
  };
  for (const auto& c : cases) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // An assertion, since size and pixels mean nothing after a refusal: the first file refused
    // ends the test, while a wrong size or pixel lets the remaining cases run.
    ASSERT_TRUE(readPng(pngFile(c.picture), kLimits, width, height, rgba)) << c.name;
    EXPECT_EQ(width, static_cast<int>(c.picture.width)) << c.name;
    EXPECT_EQ(height, static_cast<int>(c.picture.height)) << c.name;
    EXPECT_EQ(rgba, expectedRgba(c.picture)) << c.name;
  }
}

TEST(PngReader, TakesWhatTheStandardAllowsAroundTheImage) {
  const PngPicture picture = patterned(6, 4, 6, 8);
  // One zlib stream serves all the cases. The first cuts it after bytes 5 and 8, at no boundary of
  // its own, so the reader has to treat the IDAT bodies as one run of bytes.
  const std::string data = pngImageData(picture);
  const std::string head = pngSignature() + pngChunk("IHDR", pngHeader(picture));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"the image data over three chunks",
       head + pngChunk("IDAT", data.substr(0, 5)) + pngChunk("IDAT", data.substr(5, 3)) +
           pngChunk("IDAT", data.substr(8)) + pngChunk("IEND", "")},
      {"ancillary chunks, known or not, skipped",
       head + pngChunk("gAMA", std::string("\0\0\xB1\x8F", 4)) + pngChunk("vpAg", "xyz") + pngChunk("IDAT", data) +
           pngChunk("tEXt", "Comment\0hi") + pngChunk("IEND", "")},
      {"a palette as a suggestion in a colour picture", head + pngChunk("PLTE", "abc") + pngChunk("IDAT", data) +
                                                            pngChunk("IEND", "")},
  };
  for (const auto& c : cases) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(readPng(c.file, kLimits, width, height, rgba)) << c.name;
    // Every case must give the pixels of the plain picture: the gAMA value does not alter the
    // samples, and the one-entry PLTE does not turn them into indexes.
    EXPECT_EQ(rgba, expectedRgba(picture)) << c.name;
  }
}

TEST(PngReader, RefusesFilesThatBreakARuleAndWritesNothing) {
  const PngPicture rgb = patterned(4, 3, 2, 8);
  const PngPicture indexed = withPalette(patterned(4, 3, 3, 2), 4, 0);
  const std::string sig = pngSignature();
  // Replaces one byte of IHDR's body and only then frames it, so the CRC matches the changed body
  // and the field itself is what gets the file refused. Width takes bytes 0 to 3, height 4 to 7,
  // depth is byte 8, colour type 9, compression 10, filter method 11 and interlacing 12. Setting
  // byte 3 to 0 turns the width of 4 into 0.
  const auto header = [](PngPicture picture, size_t at, char value) {
    std::string body = pngHeader(picture);
    body[at] = value;
    return pngChunk("IHDR", body);
  };
  const std::string ihdr = pngChunk("IHDR", pngHeader(rgb));
  const std::string idat = pngChunk("IDAT", pngImageData(rgb));
  const std::string iend = pngChunk("IEND", "");
  // The first two rows of `rgb`, 4 x 2 = 8 pixels. Its data under the three-row header is a row
  // short, and the three-row data under its own header is a row too long.
  PngPicture shorter = rgb;
  shorter.height = 2;
  shorter.samples.resize(8);
  PngPicture outOfPalette = withPalette(patterned(4, 3, 3, 2), 3, 0);  // indexes reach 3
  // A zlib stream ends in a checksum of the unpacked bytes. Changing its last bit leaves the
  // compressed data readable, and the chunk's CRC is computed afterwards, so nothing but this
  // checksum is wrong.
  std::string wrongChecksum = pngImageData(rgb);
  wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 1);

  const struct {
    const char* name;
    std::string file;
    PngLimits limits = kLimits;
  } cases[] = {
      {"no signature", pngFile(rgb).substr(1)},
      {"a JPEG", "\xFF\xD8\xFF\xE0"},
      {"a chunk's CRC wrong", sig + ihdr + pngChunkWithBadCrc("IDAT", pngImageData(rgb)) + iend},
      {"IHDR not first", sig + pngChunk("tEXt", "a\0b") + ihdr + idat + iend},
      {"IHDR of the wrong length", sig + pngChunk("IHDR", pngHeader(rgb) + "x") + idat + iend},
      {"a depth the colour type lacks", sig + header(rgb, 8, 4) + idat + iend},
      {"an unknown colour type", sig + header(rgb, 9, 5) + idat + iend},
      {"an unknown compression method", sig + header(rgb, 10, 1) + idat + iend},
      {"an unknown interlace method", sig + header(rgb, 12, 2) + idat + iend},
      {"no width", sig + header(rgb, 3, 0) + idat + iend},
      {"a palette picture without PLTE", sig + pngChunk("IHDR", pngHeader(indexed)) +
                                             pngChunk("IDAT", pngImageData(indexed)) + iend},
      {"a palette index beyond PLTE", pngFile(outOfPalette)},
      {"PLTE with more entries than the depth allows", pngFile(withPalette(patterned(4, 3, 3, 2), 5, 0))},
      {"tRNS longer than PLTE", pngFile(withPalette(patterned(4, 3, 3, 2), 4, 5))},
      {"tRNS beside an alpha channel", pngFile(keyedAt(patterned(2, 2, 6, 8), 0))},
      {"a critical chunk nobody knows", sig + ihdr + pngChunk("ABCD", "") + idat + iend},
      {"the image data split by another chunk",
       sig + ihdr + pngChunk("IDAT", pngImageData(rgb).substr(0, 4)) + pngChunk("tEXt", "a\0b") +
           pngChunk("IDAT", pngImageData(rgb).substr(4)) + iend},
      {"a filter beyond Paeth", pngFile(filteredBy(rgb, {0, 5}))},
      {"image data for fewer rows", sig + ihdr + pngChunk("IDAT", pngImageData(shorter)) + iend},
      {"image data for more rows", sig + pngChunk("IHDR", pngHeader(shorter)) + idat + iend},
      {"the stream without its checksum",
       sig + ihdr + pngChunk("IDAT", pngImageData(rgb).substr(0, pngImageData(rgb).size() - 4)) + iend},
      {"a checksum that does not match", sig + ihdr + pngChunk("IDAT", wrongChecksum) + iend},
      {"damaged image data", sig + ihdr + pngChunk("IDAT", "\x78\x9C\xFF\xFF\xFF") + iend},
      {"no image data", sig + ihdr + iend},
      {"no IEND", sig + ihdr + idat},
      {"a chunk longer than the file", sig + ihdr + idat.substr(0, idat.size() - 1)},
      {"wider than the limit", pngFile(rgb), PngLimits{3, 100}},
      {"more pixels than the limit", pngFile(rgb), PngLimits{100, 11}},
  };
  for (const auto& c : cases) {
    // Start values that no successful read would leave, so any write shows: a size set early, or a
    // buffer cleared or resized before the file was refused.
    int width = -1;
    int height = -1;
    std::vector<uint8_t> rgba = {7};
    EXPECT_FALSE(readPng(c.file, c.limits, width, height, rgba)) << c.name;
    EXPECT_EQ(width, -1) << c.name;
    EXPECT_EQ(height, -1) << c.name;
    EXPECT_EQ(rgba, std::vector<uint8_t>{7}) << c.name;
  }
}

// The skin's pictures, at 100 % and 200 %, every one a PNG a drawing tool and
// pngquant wrote: the same pixels as stb, which read them before.
TEST(PngReader, ReadsTheSkinsPicturesAsStbDoes) {
  // Guards against an empty run: with no PNG in either folder the loops would compare nothing and
  // the test would pass.
  int checked = 0;
  for (const char* folder : {KORVANE_SKIN_PICTURES, KORVANE_SKIN_PICTURES_2X}) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      if (item.path().extension() != ".png") continue;
      // Binary mode matters on Windows, where text mode would turn each CR LF into LF; the PNG
      // signature itself contains that pair.
      std::ifstream in(item.path(), std::ios::binary);
      // The extra parentheses round the first iterator keep this from being parsed as the
      // declaration of a function.
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      int width = 0;
      int height = 0;
      std::vector<uint8_t> ours;
      ASSERT_TRUE(readPng(bytes, kLimits, width, height, ours)) << item.path();
      int stbWidth = 0;
      int stbHeight = 0;
      std::vector<uint8_t> theirs;
      ASSERT_TRUE(stbReadPng(bytes, stbWidth, stbHeight, theirs)) << item.path();
      EXPECT_EQ(width, stbWidth) << item.path();
      EXPECT_EQ(height, stbHeight) << item.path();
      // Compared inside EXPECT_TRUE so that a mismatch reports the path and not the contents of
      // two pixel buffers.
      EXPECT_TRUE(ours == theirs) << item.path();
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
