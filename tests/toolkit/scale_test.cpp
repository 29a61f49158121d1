// Painting at a display scale: layout units turned into pixels the same way
// for every edge, pictures from their larger version scaled down, fonts at
// the scaled height; at 96 DPI nothing changes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/paint/compositor.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

TEST(Scale, TheWindowsSizesAtEachScale) {
  const struct {
    int dpi;
    int units;
    int pixels;
  } cases[] = {
      {96, 656, 656},   {96, 415, 415},   {120, 656, 820},  {120, 415, 519}, {144, 656, 984},
      {144, 415, 623},  {192, 656, 1312}, {192, 415, 830},  {144, 60, 90},   {120, 60, 75},
      {144, 339, 509},  {144, 1, 2},      {120, 1, 1},      {144, 0, 0},     {144, -1, -1},
      {144, -3, -4},    {120, -2, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scale{c.dpi}.toDevice(c.units), c.pixels) << c.units << " at " << c.dpi;
  }
}

TEST(Scale, PixelsBackToUnitsAndCovered) {
  for (const int dpi : {96, 120, 144, 168, 192, 240}) {
    SCOPED_TRACE(dpi);
    const Scale scale{dpi};
    for (int units = -20; units <= 700; ++units) {
      // A unit's position survives the way there and back.
      ASSERT_EQ(scale.toUnits(scale.toDevice(units)), units);
    }
    for (int left = -5; left < 40; left += 3) {
      for (int width = 1; width < 30; width += 4) {
        const Rect pixels{left, left + 1, left + width, left + 1 + width};
        const Rect covered = scale.toDevice(scale.coverInUnits(pixels));
        ASSERT_EQ(covered.intersect(pixels), pixels) << left << "+" << width;
      }
    }
  }
}

// Neighbours that share an edge in the layout share it in pixels: no gap
// and no overlap, whatever the rounding of each.
TEST(ScaledPainting, EdgesLineUpAndBordersStay) {
  TestWindow t(windowLayout(R"(<HorizontalLayout bkcolor="#FFFFFFFF">
      <Control width="7" bkcolor="#FFFF0000" />
      <Control width="7" bkcolor="#FF0000FF" />
      <Control width="7" bkcolor="#FFFF0000" />
      <Control width="10" bordersize="1" bordercolor="#FF0000FF" />
    </HorizontalLayout>)", "40,10"));
  ASSERT_TRUE(t.loaded);
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    const Scale scale{dpi};
    t.window.setScale(scale);
    const Bitmap bitmap = t.paint();
    ASSERT_EQ(bitmap.width(), scale.toDevice(40));
    ASSERT_EQ(bitmap.height(), scale.toDevice(10));
    for (int x = 0; x < scale.toDevice(21); ++x) {
      const uint32_t expected = x < scale.toDevice(7) ? kRed : x < scale.toDevice(14) ? kBlue : kRed;
      ASSERT_EQ(bitmap.pixel(x, 1), expected) << x;
    }
    // The border: at least one pixel, as thick as a unit is.
    const int borderLeft = scale.toDevice(21);
    const int thickness = std::max(1, scale.toDevice(1));
    for (int x = borderLeft; x < borderLeft + thickness; ++x) EXPECT_EQ(bitmap.pixel(x, bitmap.height() / 2), kBlue);
    EXPECT_EQ(bitmap.pixel(borderLeft + thickness, bitmap.height() / 2), kWhite);
  }
}

TEST(ScaledPainting, TextAtTheScaledHeight) {
  TestWindow t(windowLayout(R"(<Label text="M" font="0" textcolor="#FF000000" />)", "40,30"));
  ASSERT_TRUE(t.loaded);
  // The stand-in renderer draws each character as a block the font's height
  // tall.
  const auto inkRows = [](const Bitmap& bitmap) {
    int rows = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
      for (int x = 0; x < bitmap.width(); ++x) {
        if (bitmap.pixel(x, y) != kWhite) {
          ++rows;
          break;
        }
      }
    }
    return rows;
  };
  t.window.setScale(Scale{96});
  const int atHundred = inkRows(t.paint());
  ASSERT_GT(atHundred, 0);
  t.window.setScale(Scale{192});
  EXPECT_NEAR(inkRows(t.paint()), 2 * atHundred, 1);
}

// A picture of 10 x 10 in red; its larger version 20 x 20 in blue, so that
// the source of each pixel shows.
class ScaledPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    skin = makeSkin({{"p.png", solidPng(10, 10, kRed)},
                     {"odd.png", solidPng(10, 10, kRed)},
                     {"smooth.png", solidPng(10, 10, kRed)}});
    // A smooth picture's larger version may be a JPEG of its stem.
    const std::vector<uint32_t> blue(400, kBlue);
    ASSERT_TRUE(skin->registerDoubledArchive(writeSkinArchive({{"p.png", solidPng(20, 20, kBlue)},
                                                               {"odd.png", solidPng(21, 20, kBlue)},
                                                               {"smooth.jpg", encodeJpeg(20, 20, blue)}})));
  }
  std::unique_ptr<Skin> skin;
};

TEST_F(ScaledPictures, TheLargerOneScaledDownNeverTheSmallOneUp) {
  const struct {
    const char* file;
    int dpi;
    int side;
    uint32_t color;
  } cases[] = {
      {"p.png", 96, 10, kRed},   // its own pixels
      {"p.png", 120, 13, kBlue},  // 12.5 rounds up
      {"p.png", 144, 15, kBlue},
      {"p.png", 192, 20, kBlue},
      {"smooth.png", 96, 10, kRed},
      {"smooth.png", 192, 20, kBlue},  // within a JPEG's loss
      // A larger version of another size is no version of it: the small
      // one is all there is.
      {"odd.png", 144, 15, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.dpi));
    const Picture* picture = skin->pictures().get(c.file, Scale{c.dpi});
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, c.side);
    EXPECT_EQ(picture->height, c.side);
    const uint32_t middle = picture->pixels[picture->pixels.size() / 2];
    for (const int shift : {0, 8, 16, 24}) {
      EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), static_cast<int>((c.color >> shift) & 0xFF), 2)
          << std::hex << middle;
    }
  }
  EXPECT_EQ(skin->pictures().get("missing.png", Scale{144}), nullptr);
}

TEST(ResizedPicture, EachPixelTheMeanOfWhatItCovers) {
  Picture stripes;
  stripes.width = 4;
  stripes.height = 1;
  stripes.pixels = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
  // Halved: every pixel covers one black and one white.
  const Picture halved = resizedPicture(stripes, 2, 1);
  ASSERT_EQ(halved.pixels.size(), 2u);
  for (const uint32_t p : halved.pixels) EXPECT_EQ(p, 0xFF808080u) << std::hex << p;
  // Three of four: the first covers a black pixel and a third of a white
  // one, so it is a quarter white.
  const Picture three = resizedPicture(stripes, 3, 1);
  ASSERT_EQ(three.pixels.size(), 3u);
  EXPECT_EQ(three.pixels[0], 0xFF404040u) << std::hex << three.pixels[0];
  EXPECT_EQ(three.pixels[1], 0xFF808080u) << std::hex << three.pixels[1];
  EXPECT_EQ(three.pixels[2], 0xFFBFBFBFu) << std::hex << three.pixels[2];
  // Its own size: the same pixels.
  EXPECT_EQ(resizedPicture(stripes, 4, 1).pixels, stripes.pixels);
}

}  // namespace
