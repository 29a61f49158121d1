// The GDI text renderer: where ink lands, in which font and colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "toolkit/win32/gdi_text_renderer.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

const Font kRegular{"Microsoft YaHei", 16};

struct Ink {
  // The bounds start inside out, so the first ink pixel sets all four edges. Right and bottom are
  // exclusive: one pixel at (3, 4) gives {3, 4, 4, 5}. With no ink they keep their extreme values,
  // so check any() before using them.
  Rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int pixels = 0;
  bool any() const { return pixels > 0; }
};

Ink inkOf(const Bitmap& bitmap, uint32_t background = kWhite) {
  Ink ink;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      // The comparison is exact, so even a faintly smoothed edge pixel counts as ink.
      if (bitmap.pixel(x, y) == background) continue;
      ++ink.pixels;
      ink.bounds = {std::min(ink.bounds.left, x), std::min(ink.bounds.top, y), std::max(ink.bounds.right, x + 1),
                    std::max(ink.bounds.bottom, y + 1)};
    }
  }
  return ink;
}

// Each call gets its own renderer and a white 300 by 200 bitmap, so two results differ only
// through the arguments. Loops over the result have to stay within that size.
Bitmap draw(std::string_view text, const TextStyle& style, const Rect& box, const Rect& clip = {0, 0, 300, 200}) {
  GdiTextRenderer renderer;
  Bitmap bitmap(300, 200, kWhite);
  Surface surface = bitmap.surface();
  renderer.drawText(surface, box, clip, text, style);
  return bitmap;
}

TextStyle styled(const Font& font, HAlign align = HAlign::kLeft, VAlign valign = VAlign::kCenter,
                 bool multiline = false) {
  TextStyle style;
  // The style keeps a pointer to the font, not a copy, so the font must live until drawing is
  // done.
  style.font = &font;
  style.color = 0xFF000000;
  style.align = align;
  style.valign = valign;
  style.multiline = multiline;
  return style;
}

TEST(GdiText, InkStaysInsideTheBoxAndTheClip) {
  const Rect box{10, 10, 150, 40};
  const Rect clip{30, 0, 90, 200};
  const Ink ink = inkOf(draw("Hello wide world of text", styled(kRegular), box, clip));
  ASSERT_TRUE(ink.any());
  // The clip is the tighter limit to the left and right (30 to 90), the box at the top and bottom
  // (10 to 40), so each of the two is tested on its own edges.
  EXPECT_GE(ink.bounds.left, 30);
  EXPECT_LE(ink.bounds.right, 90);
  EXPECT_GE(ink.bounds.top, 10);
  EXPECT_LE(ink.bounds.bottom, 40);
}

TEST(GdiText, AlignmentMovesTheText) {
  const Rect box{0, 0, 300, 200};
  const Ink left = inkOf(draw("Abc", styled(kRegular, HAlign::kLeft, VAlign::kTop), box));
  const Ink center = inkOf(draw("Abc", styled(kRegular, HAlign::kCenter, VAlign::kCenter), box));
  const Ink right = inkOf(draw("Abc", styled(kRegular, HAlign::kRight, VAlign::kBottom), box));
  ASSERT_TRUE(left.any() && center.any() && right.any());
  EXPECT_LT(left.bounds.left, 5);
  // The middle of the 300 pixel box is 150. The few pixels of slack are for the blank space around
  // glyphs, which counts for placing the text but leaves no ink.
  EXPECT_NEAR((center.bounds.left + center.bounds.right) / 2, 150, 3);
  EXPECT_GT(right.bounds.right, 295);
  EXPECT_LT(left.bounds.top, 8);
  EXPECT_NEAR((center.bounds.top + center.bounds.bottom) / 2, 100, 6);
  EXPECT_GT(right.bounds.bottom, 190);

  // Wrapped text is placed by the height of its lines.
  const Rect narrow{0, 0, 60, 200};
  const Ink block = inkOf(draw("one two three four", styled(kRegular, HAlign::kLeft, VAlign::kCenter, true), narrow));
  ASSERT_TRUE(block.any());
  EXPECT_NEAR((block.bounds.top + block.bounds.bottom) / 2, 100, 8);
}

TEST(GdiText, SingleLineTextIsCutAndMultiLineTextWraps) {
  const Rect box{0, 0, 70, 200};
  const std::string words = "alpha beta gamma delta";
  const Ink single = inkOf(draw(words, styled(kRegular, HAlign::kLeft, VAlign::kTop), box));
  const Ink wrapped = inkOf(draw(words, styled(kRegular, HAlign::kLeft, VAlign::kTop, true), box));
  ASSERT_TRUE(single.any() && wrapped.any());
  EXPECT_LE(single.bounds.bottom, 24);
  // The same words on a single line had to end by 24, so ink below 48 can only come from further
  // lines.
  EXPECT_GT(wrapped.bounds.bottom, 3 * 16);
  EXPECT_LE(wrapped.bounds.right, 70);
}

TEST(GdiText, FontsFollowFaceSizeAndStyle) {
  GdiTextRenderer renderer;
  const Font bold{"Microsoft YaHei", 16, true};
  const Font large{"Microsoft YaHei", 32};
  const Size regular = renderer.measureText("Installation", kRegular);
  EXPECT_GT(renderer.measureText("Installation", bold).width, regular.width);
  // Twice the font size should give about twice the width; the 4 pixels allow for widths being
  // rounded to whole pixels.
  EXPECT_GE(renderer.measureText("Installation", large).width, 2 * regular.width - 4);
  // Empty text still has the height of a line, at least the font's size, though its width is 0.
  EXPECT_GE(renderer.measureText({}, large).height, 32);
  EXPECT_EQ(renderer.measureText({}, kRegular).width, 0);
  EXPECT_GE(renderer.measureText({}, kRegular).height, 16);

  // Each style draws differently.
  const Rect box{0, 0, 300, 40};
  const Font underline{"Microsoft YaHei", 16, false, true};
  const Font italic{"Microsoft YaHei", 16, false, false, true};
  const Bitmap plain = draw("Styled", styled(kRegular), box);
  for (const Font* font : {&bold, &underline, &italic}) {
    const Bitmap other = draw("Styled", styled(*font), box);
    // Both loops stop at the first differing pixel, as one is enough to show that the style had an
    // effect.
    bool differs = false;
    for (int y = 0; y < 40 && !differs; ++y) {
      for (int x = 0; x < 300 && !differs; ++x) differs = other.pixel(x, y) != plain.pixel(x, y);
    }
    EXPECT_TRUE(differs) << "bold " << font->bold << " underline " << font->underline << " italic " << font->italic;
  }
  // The underline is a line of ink under glyphs without descenders.
  EXPECT_GT(inkOf(draw("Hello", styled(underline), box)).bounds.bottom,
            inkOf(draw("Hello", styled(kRegular), box)).bounds.bottom);
}

TEST(GdiText, Utf8TextDrawsItsCharacters) {
  GdiTextRenderer renderer;
  // Two CJK characters are two squares, not two narrow question marks.
  const Size cjk = renderer.measureText("\xE5\x8A\xA0\xE8\xBD\xBD", kRegular);
  const Size marks = renderer.measureText("??", kRegular);
  // Two full-width characters at size 16 come to about 32 pixels; 28 leaves room for a slightly
  // narrower substitute font.
  EXPECT_GE(cjk.width, 28);
  EXPECT_GT(cjk.width, marks.width);
  EXPECT_TRUE(inkOf(draw("\xE5\x8A\xA0\xE8\xBD\xBD", styled(kRegular), {0, 0, 300, 40})).any());
}

TEST(GdiText, TheTextColourBlendsOverWhatIsBelow) {
  // Thick, large strokes have pixels that are fully covered by the text. Small smoothed text might
  // hold hardly any pixel of the exact colour, and the count at the end needs more than 100.
  const Font big{"Microsoft YaHei", 60, true};
  TextStyle style = styled(big);
  style.color = 0xFF8BDE7D;
  const Bitmap bitmap = draw("IIII", style, {0, 0, 300, 100});
  int exact = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = bitmap.pixel(x, y);
      exact += p == 0xFF8BDE7D;
      // Plain GDI drawing tends to leave the alpha byte at 0, so this checks that the bitmap is
      // still opaque where text was drawn.
      ASSERT_EQ(p >> 24, 0xFFu);
      // Between the background and the colour, channel by channel.
      for (const int shift : {16, 8, 0}) {
        // The background is white, so no channel can lie above it and only the lower limit needs a
        // check. The added 1 forgives a rounding step: for red, 0x8B or 139, a value of 138 passes
        // and 137 fails.
        const uint32_t value = (p >> shift) & 0xFF;
        ASSERT_GE(value + 1, (0xFF8BDE7Du >> shift) & 0xFF) << x << "," << y;
      }
    }
  }
  EXPECT_GT(exact, 100);
}

}  // namespace
