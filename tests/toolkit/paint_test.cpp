// Painting: the order of a control's layers, colours with their alpha,
// pictures cut, stretched and sliced, clipping, and the state pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/paint/compositor.h"

namespace {

// Colours are 0xAARRGGBB. These five are fully opaque, so their premultiplied and plain forms are
// the same number and can be compared exactly with painted pixels.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// Compares alpha, red, green and blue one at a time. Taken as whole numbers, a rounding difference
// of 1 in red would count as 65536, so the tolerance has to apply to each channel.
void expectNear(uint32_t actual, uint32_t expected, int tolerance, const char* what) {
  for (int shift : {24, 16, 8, 0}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_LE(std::abs(a - e), tolerance) << what << std::hex << ": got 0x" << actual << ", want 0x" << expected;
  }
}

// A picture whose 3-pixel corners, edges and middle each have their own colour.
std::string slicedPicture() {
  std::vector<uint32_t> pixels(10 * 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Columns 0 to 2 are the left slice, 3 to 6 the middle and 7 to 9 the right; rows are
      // divided the same way.
      const int column = x < 3 ? 0 : x < 7 ? 1 : 2;
      const int row = y < 3 ? 0 : y < 7 ? 1 : 2;
      // The nine slices are numbered 1 to 9 from the top left. The largest grey is 9 * 0x1C =
      // 0xFC, so no channel carries into the next and every slice has its own colour.
      pixels[static_cast<size_t>(y * 10 + x)] = 0xFF000000u | static_cast<uint32_t>(row * 3 + column + 1) * 0x1C1C1C;
    }
  }
  return encodePng(10, 10, pixels);
}

// Repeats the formula in slicedPicture(), so a change to one has to be made in the other.
uint32_t sliceColor(int row, int column) { return 0xFF000000u | static_cast<uint32_t>(row * 3 + column + 1) * 0x1C1C1C; }

TEST(Painting, ColoursFromTheLanguagesQuirks) {
  TestWindow t(windowLayout(R"(<VerticalLayout bkcolor="#FF000080">
      <Control name="white" height="10" bkcolor="#FFFFFFFFF" />
      <Control name="clear" height="10" bkcolor="#8BDE7D" />
      <Label name="green" height="10" textcolor="#8BDE7D" text="x" />
      <Label name="zero" height="10" textcolor="#000000" text="x" />
      <Label name="half" height="10" textcolor="#80FF0000" text="x" />
    </VerticalLayout>)", "40,50"));
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  EXPECT_EQ(bitmap.pixel(5, 5), kWhite);          // nine digits: opaque white
  EXPECT_EQ(bitmap.pixel(5, 15), 0xFF000080u);    // six digits: alpha 0, nothing drawn
  // Each of the three labels draws its text once and in layout order, so the indices below follow
  // green, zero, half.
  ASSERT_EQ(t.text.drawn().size(), 3u);
  EXPECT_EQ(t.text.drawn()[0].color, 0xFF8BDE7Du);  // a text colour ignores alpha
  EXPECT_EQ(bitmap.pixel(1, 25), 0xFF8BDE7Du);
  EXPECT_EQ(t.text.drawn()[1].color, kBlack);       // 0: the default text colour
  // The text colour is given as #80FF0000; its alpha is replaced by FF and not blended.
  EXPECT_EQ(t.text.drawn()[2].color, kRed);
}

TEST(Painting, AlphaBlendsOverWhatIsBelow) {
  TestWindow t(windowLayout(R"(<VerticalLayout bkcolor="#FFFFFFFF">
      <Control height="10" bkcolor="#80FF0000" />
      <Control height="10" bkimage="half.png" />
    </VerticalLayout>)", "10,20"),
               {{"half.png", encodePng(1, 1, {0x400000FF})}});
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  // Alpha 0x80 red over white leaves 255 - 128 = 127 = 0x7F in green and blue. The tolerance of 1
  // allows for either way of rounding.
  expectNear(bitmap.pixel(3, 3), 0xFFFF7F7F, 1, "colour");
  // The picture's alpha is 0x40, so red and green keep 255 - 64 = 191 = 0xBF of the white below.
  expectNear(bitmap.pixel(3, 13), 0xFFBFBFFF, 1, "picture");
}

TEST(Painting, CornersKeepTheirSizeEdgesStretchAlongTheirLength) {
  TestWindow t(windowLayout(R"(<Control bkimage="file='sliced.png' corner='3,3,3,3'" />)", "40,30"),
               {{"sliced.png", slicedPicture()}});
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  // In a 40 x 30 control with 3-pixel corners the slices meet at x = 3 and 37 and at y = 3 and 27.
  // Most probes sit right beside these lines, so a corner that is off by one pixel shows up.
  const struct {
    int x, y, row, column;
  } probes[] = {
      {0, 0, 0, 0},   {2, 2, 0, 0},   {3, 0, 0, 1},   {36, 2, 0, 1},  {37, 0, 0, 2},  {39, 2, 0, 2},
      {0, 3, 1, 0},   {2, 26, 1, 0},  {20, 15, 1, 1}, {37, 15, 1, 2}, {0, 27, 2, 0},  {2, 29, 2, 0},
      {20, 28, 2, 1}, {37, 27, 2, 2}, {39, 29, 2, 2},
  };
  for (const auto& p : probes) {
    // Each slice is one flat colour, so exact equality also shows that stretching mixes in nothing
    // from a neighbouring slice.
    EXPECT_EQ(bitmap.pixel(p.x, p.y), sliceColor(p.row, p.column)) << p.x << "," << p.y;
  }
}

TEST(Painting, SourceIsCutToThePictureAndDestToTheControl) {
  std::vector<uint32_t> halves(10 * 10);
  // i % 10 is the column, so columns 0 to 4 are red and 5 to 9 blue.
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = i % 10 < 5 ? kRed : kBlue;
  TestWindow t(windowLayout(R"(<VerticalLayout bkcolor="#FFFFFFFF">
      <Control height="20" bkimage="file='halves.png' source='5,0,100,10'" />
      <HorizontalLayout height="20">
        <Control name="cut" width="20" bkimage="file='halves.png' dest='5,5,50,50'" />
      </HorizontalLayout>
    </VerticalLayout>)", "40,40"),
               {{"halves.png", encodePng(10, 10, halves)}});
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  EXPECT_EQ(bitmap.pixel(0, 0), kBlue);  // only the right half, stretched over the control
  EXPECT_EQ(bitmap.pixel(39, 19), kBlue);
  // dest 5,5,50,50 is cut to 5,5,20,20 of the control, and the whole
  // picture stretched over what is left.
  EXPECT_EQ(bitmap.pixel(4, 24), kWhite);
  // dest counts from the control's own corner. The control starts at y = 20, so its 5,5 is 5,25 in
  // the window, and its last pixel is 19,39.
  EXPECT_EQ(bitmap.pixel(5, 25), kRed);
  EXPECT_EQ(bitmap.pixel(19, 39), kBlue);
  EXPECT_EQ(bitmap.pixel(20, 30), kWhite);
}

TEST(Painting, LayersInOrderChildrenClippedToTheirParent) {
  TestWindow t(windowLayout(R"(<VerticalLayout bkcolor="#FFFFFFFF">
      <Container name="parent" width="40" height="20" bkcolor="#FFFF0000" bkimage="file='blue.png' dest='0,0,10,20'" bordersize="1" bordercolor="#FF00FF00">
        <Control float="true" pos="15,10,60,60" bkcolor="#FF000000" />
        <Label float="true" pos="35,0,45,20" text="long text beyond" />
      </Container>
      <Control float="true" pos="0,30,20,40" bkcolor="#FFFF0000" />
      <Control float="true" pos="10,30,30,40" bkcolor="#FF0000FF" />
    </VerticalLayout>)", "60,50"),
               {{"blue.png", solidPng(2, 2, kBlue)}});
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  EXPECT_EQ(bitmap.pixel(0, 0), kGreen);   // border over the picture
  EXPECT_EQ(bitmap.pixel(5, 10), kBlue);   // picture over the colour
  // The picture's dest ends at x = 10, so the background colour shows again from there on.
  EXPECT_EQ(bitmap.pixel(12, 5), kRed);    // colour
  EXPECT_EQ(bitmap.pixel(20, 15), kBlack); // the child over its parent
  EXPECT_EQ(bitmap.pixel(20, 25), kWhite); // ... but not beyond the parent's rectangle
  EXPECT_EQ(bitmap.pixel(15, 35), kBlue);  // a later sibling covers an earlier one
  EXPECT_EQ(bitmap.pixel(5, 35), kRed);
  // The label did reach the text renderer, so the white pixels checked below come from clipping
  // and not from text that was never drawn.
  ASSERT_EQ(t.text.drawn().size(), 1u);
  for (int x = 40; x < 60; ++x) {
    for (int y = 0; y < 20; ++y) EXPECT_EQ(bitmap.pixel(x, y), kWhite) << x << "," << y;  // text and child clipped
  }
}

// Two buttons, each 10 high: "b" covers y 0 to 9 and "plain" y 10 to 19. The y passed to at() and
// send() therefore picks the button. The skin holds no missing.png, which is what the pushed state
// is tested with.
class ButtonPictures : public ::testing::Test {
 protected:
  ButtonPictures()
      : t(windowLayout(R"(<VerticalLayout>
            <Button name="b" height="10" normalimage="normal.png" hotimage="hot.png" pushedimage="missing.png" />
            <Button name="plain" height="10" text="p" normalimage="normal.png" textcolor="#FF0000FF" hottextcolor="#FFFF0000" />
          </VerticalLayout>)", "10,20"),
          {{"normal.png", solidPng(1, 1, kRed)}, {"hot.png", solidPng(1, 1, kGreen)}}) {}

  // Paints afresh on every call, so the pixel reflects the events sent just before.
  uint32_t at(int y) { return t.paint().pixel(5, y); }
  void send(InputEvent::Type type, int y) { t.window.handleEvent(InputEvent::mouse(type, {5, y})); }

  TestWindow t;
};

TEST_F(ButtonPictures, EachStateFallsBackToTheNormalPicture) {
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(at(5), kRed);
  send(InputEvent::kMouseMove, 5);
  EXPECT_EQ(at(5), kGreen);
  send(InputEvent::kMouseDown, 5);
  EXPECT_EQ(at(5), kRed);  // the pushed picture is missing: normal in its place
  // Ends the press first, so that the check after it sees the disabled state alone.
  send(InputEvent::kMouseUp, 5);
  t.window.findControl("b")->setEnabled(false);
  EXPECT_EQ(at(5), kRed);  // no disabled picture at all
  send(InputEvent::kMouseMove, 15);
  EXPECT_EQ(at(15), kRed);  // no hot picture for "plain": normal while hot
}

TEST_F(ButtonPictures, TextColourFollowsTheState) {
  ASSERT_TRUE(t.loaded);
  t.paint();
  // Only "plain" has text, so the last text drawn is its own from the latest paint.
  EXPECT_EQ(t.text.drawn().back().color, kBlue);
  send(InputEvent::kMouseMove, 15);
  t.paint();
  EXPECT_EQ(t.text.drawn().back().color, kRed);
  t.window.findControl("plain")->setEnabled(false);
  t.paint();
  // The layout gives "plain" no colour for the disabled state, so the default one is used.
  EXPECT_EQ(t.text.drawn().back().color, CWindowUI::kDefaultDisabledTextColor);
}

TEST(Painting, ProgressForegroundCoversTheFilledFraction) {
  TestWindow t(windowLayout(R"(<VerticalLayout>
      <Progress name="p" width="490" height="4" bkcolor="#FFE2E4E6" foreimage="top.png" />
    </VerticalLayout>)", "500,10"),
               {{"top.png", solidPng(490, 4, kGreen)}});
  ASSERT_TRUE(t.loaded);
  auto* progress = t.window.findControlAs<CProgressUI>("p");
  // With no value set yet nothing is filled, and the background shows even at the left edge.
  EXPECT_EQ(t.paint().pixel(0, 1), 0xFFE2E4E6u);
  progress->setValue(40);
  const Bitmap forty = t.paint();
  // 40 percent of 490 is 196 pixels, which are x 0 to 195; x = 196 is the first one left unfilled.
  EXPECT_EQ(forty.pixel(195, 1), kGreen);
  EXPECT_EQ(forty.pixel(196, 1), 0xFFE2E4E6u);
  // A value beyond the maximum fills the bar to its last pixel, 489, and no further harm comes of
  // it.
  progress->setValue(250);
  EXPECT_EQ(t.paint().pixel(489, 3), kGreen);
}

TEST(Painting, ScrollBarPartsOfTheLicenceWindow) {
  TestWindow t(makeFixtureSkin(), "eula.xml");
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  // The bar: x 751..758, y 43..543; arrows 8 x 8 at both ends, the thumb
  // on the rail just below the up arrow with its 5-pixel corners kept.
  EXPECT_EQ(bitmap.pixel(751, 43), kScrollArrowColor);
  EXPECT_EQ(bitmap.pixel(758, 543), kScrollArrowColor);
  // The up arrow takes y 43 to 50, so the thumb begins at 51. Its first corner spans x 751 to 755
  // and y 51 to 55, and x = 756 is already past it.
  EXPECT_EQ(bitmap.pixel(751, 51), kScrollThumbEdgeColor);
  EXPECT_EQ(bitmap.pixel(755, 55), kScrollThumbEdgeColor);
  EXPECT_EQ(bitmap.pixel(756, 55), kScrollThumbColor);
  EXPECT_EQ(bitmap.pixel(751, 200), kWhite);  // the rail has no picture
}

TEST(Painting, TheInstallersMainWindow) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  const Bitmap bitmap = t.paint();
  EXPECT_EQ(bitmap.pixel(300, 100), fixturePictureColor("logo_84_84.png"));
  EXPECT_EQ(bitmap.pixel(10, 10), fixturePictureColor("install_bk.png"));
  EXPECT_EQ(bitmap.pixel(590, 20), fixturePictureColor("min.png"));
  EXPECT_EQ(bitmap.pixel(10, 300), kWhite);
  EXPECT_EQ(bitmap.pixel(601, 396), fixturePictureColor("arrow_down.png"));  // dest inside the button
}

TEST(Compositor, NeverWritesOutsideTheClipOrTheSurface) {
  Bitmap bitmap(8, 8, kWhite);
  Surface surface = bitmap.surface();
  Picture picture;
  ASSERT_TRUE(decodePicture(solidPng(3, 3, kRed), picture));
  // Right and bottom are exclusive: the clip covers pixels 2 to 5 each way.
  const Rect clip{2, 2, 6, 6};
  fillRect(surface, clip, {-100, -100, 100, 100}, kBlue);
  // The destination is twice kMaxCoordinate wide and the corners are 1 pixel, so the slicing
  // arithmetic is run at the edge of its range while only a few pixels may be written.
  drawPicture(surface, clip, picture, {0, 0, 3, 3}, {-kMaxCoordinate, -5, kMaxCoordinate, 50}, {1, 1, 1, 1});
  // Sides 100 thick are more than the 8 x 8 rectangle holds, so the border fills all of it that
  // the clip lets through.
  drawBorder(surface, clip, {0, 0, 8, 8}, {100, 100, 100, 100}, kGreen);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (!clip.contains({x, y})) {
        EXPECT_EQ(bitmap.pixel(x, y), kWhite) << x << "," << y;
      }
    }
  }
  // The border was drawn last and covers the inside of the clip. Without this check the test would
  // also pass if nothing were drawn at all.
  EXPECT_EQ(bitmap.pixel(3, 3), kGreen);
}

}  // namespace
