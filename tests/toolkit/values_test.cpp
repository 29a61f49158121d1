// The value syntaxes of the layout language, with the quirks layouts rely on.
#include "toolkit/markup/values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(LayoutValues, IntegersReadUpToTheFirstNonDigit) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"42", 42},          {"-7", -7},       {"+3", 3},
      {"12px", 12},        {"3.9", 3},       {"", 0},
      {"abc", 0},          {"-", 0},         {" 5", 5},
      {"99999999999", INT_MAX},              {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.expected) << c.text;
}

TEST(LayoutValues, PairsAndRectanglesSkipExactlyOneCharacter) {
  const struct {
    const char* text;
    Rect expected;
  } cases[] = {
      {"1,2,3,4", {1, 2, 3, 4}},
      {"0,116,0,0", {0, 116, 0, 0}},
      {"5,-10,0,0", {5, -10, 0, 0}},
      {"1;2;3;4", {1, 2, 3, 4}},       // any one separator
      {"1,,3,4", {1, 0, 3, 4}},        // the skip lands on the second comma: no number there
      {"1, 2,3,4", {1, 2, 3, 4}},      // a blank before a number is read over
      {"1 ,2,3,4", {1, 0, 2, 3}},      // the blank is the skipped one; the comma reads as 0
      {"1", {1, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"a,1,2,3", {0, 0, 1, 2}},       // no number at 'a': 0, and the skip lands on the comma
  };
  for (const auto& c : cases) EXPECT_EQ(parseRect(c.text), c.expected) << c.text;
  EXPECT_EQ(parsePair("656,415"), (Point{656, 415}));
  EXPECT_EQ(parseSize("330"), (Size{330, 0}));
}

TEST(LayoutValues, OnlyExactlyTrueIsTrue) {
  EXPECT_TRUE(parseBool("true"));
  for (const char* text : {"false", "TRUE", "True", "1", "yes", " true", ""}) {
    EXPECT_FALSE(parseBool(text)) << text;
  }
}

TEST(LayoutValues, ColoursAreOneHexNumberWithTheirQuirks) {
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"#FFFFFFFF", 0xFFFFFFFF},
      {"#8BDE7D", 0x008BDE7D},        // six digits: alpha 0
      {"#FFFFFFFFF", 0xFFFFFFFF},     // nine digits overflow to opaque white
      {"#123456789", 0xFFFFFFFF},     // any overflow, not just truncation
      {"#000000000FF", 0x000000FF},   // leading zeros do not overflow
      {"0xFFCACACA", 0xFFCACACA},
      {"0xffffffff", 0xFFFFFFFF},
      {"#0xFF2C8FFF", 0xFF2C8FFF},
      {"  #FF413E3F", 0xFF413E3F},
      {"#000000", 0},
      {"#FFE6ECF7zz", 0xFFE6ECF7},
      {"", 0},
      {"#", 0},
      {"0x", 0},
      {"red", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseColor(c.text), c.expected) << c.text;
}

TEST(LayoutValues, AttributeListsAreQuotedPairsOneBlankApart) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* text;
    Pairs expected;
  } cases[] = {
      {R"(width="8" showbutton1="true")", {{"width", "8"}, {"showbutton1", "true"}}},
      {R"(thumbnormalimage="file='scroll.png' source='0,8,8,25' corner='5,5,5,5'")",
       {{"thumbnormalimage", "file='scroll.png' source='0,8,8,25' corner='5,5,5,5'"}}},
      {R"(a="" b="2")", {{"a", ""}, {"b", "2"}}},
      {R"(a="1"  b="2")", {{"a", "1"}, {" b", "2"}}},  // the second blank becomes part of the name
      {R"(a="1" b=2 c="3")", {{"a", "1"}}},           // reading stops at the unquoted value
      {R"(a="1)", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAttributeList(c.text), c.expected) << c.text;
}

TEST(LayoutValues, ImageDescriptorsAreAFileOrQuotedKeys) {
  const ImageDescriptor bare = parseImageDescriptor("install_bk.png");
  EXPECT_EQ(bare.file, "install_bk.png");
  EXPECT_FALSE(bare.hasSource);
  EXPECT_FALSE(bare.hasDest);

  const ImageDescriptor full =
      parseImageDescriptor("file='scroll.png' source='0,8,8,25' dest='1,2,3,4' corner='5,5,5,5'");
  EXPECT_EQ(full.file, "scroll.png");
  EXPECT_TRUE(full.hasSource);
  EXPECT_EQ(full.source, (Rect{0, 8, 8, 25}));
  EXPECT_TRUE(full.hasDest);
  EXPECT_EQ(full.dest, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(full.corner, (Rect{5, 5, 5, 5}));

  const ImageDescriptor emptyValues = parseImageDescriptor("file='a.png' source='' fade='128' dest='1,1,2,2'");
  EXPECT_EQ(emptyValues.file, "a.png");
  EXPECT_FALSE(emptyValues.hasSource);  // an empty value is ignored, an unknown key too
  EXPECT_TRUE(emptyValues.hasDest);

  EXPECT_TRUE(parseImageDescriptor("").empty());
  EXPECT_TRUE(parseImageDescriptor("file=''").empty());
  EXPECT_EQ(parseImageDescriptor("file='bg1.jpg'").file, "bg1.jpg");
}

}  // namespace
