// Reading layouts and building them: syntax, the build order, includes,
// resources, and where a broken layout says it is broken.
#include "toolkit/markup/layout_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/controls/scroll_bar.h"

namespace {

CContainerUI* container(CWindowUI& window, const char* name) {
  return window.findControlAs<CContainerUI>(name);
}

// Joins the names in child order, such as "before,x,y,after", so that one comparison checks order,
// number and repeats together. The parent must not be null.
std::string childNames(CContainerUI* parent) {
  std::string names;
  for (size_t i = 0; i < parent->count(); ++i) names += (i ? "," : "") + parent->childAt(i)->name();
  return names;
}

// The default gives both labels width 10 and height 7, then their own attributes are applied in
// the order written. Label a replaces just the width and keeps the 7. For b, pos gives 31 - 1 = 30
// as width, while its height of -5 - 2 = -7 is dropped. The default's name and the element's name
// match in any case.
TEST(LayoutBuild, DefaultsComeBeforeTheElementsOwnAttributesInDocumentOrder) {
  TestWindow t(R"(<Window size="100,100">
    <Default name="label" value="text=&quot;from default&quot; width=&quot;10&quot; height=&quot;7&quot;" />
    <VerticalLayout>
      <Label name="a" width="20" />
      <LABEL name="b" pos="1,2,31,-5" height="9" />
    </VerticalLayout>
  </Window>)");
  ASSERT_TRUE(t.loaded) << t.loaded.description();
  CControlUI* a = t.window.findControl("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), "from default");
  EXPECT_EQ(a->fixedWidth(), 20);
  EXPECT_EQ(a->fixedHeight(), 7);
  CControlUI* b = t.window.findControl("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->fixedWidth(), 30);   // pos over the default's width
  EXPECT_EQ(b->fixedHeight(), 9);   // pos's negative height ignored, then the own height
}

// The pos of 0,116,0,0 places the line but gives no usable size, since its height would be -116.
// The width and height that follow supply 656 and 20, so the bottom ends at 116 + 20 = 136.
// Written before pos, they could be overwritten by it.
TEST(LayoutBuild, PosThenWidthAndHeightMakeTheLicenceLine) {
  TestWindow t(windowLayout(R"(<VerticalLayout>
      <HorizontalLayout name="line" float="true" pos="0,116,0,0" width="656" height="20" />
    </VerticalLayout>)", "656,415"));
  ASSERT_TRUE(t.loaded);
  t.window.layoutIfNeeded();
  EXPECT_EQ(t.window.findControl("line")->pos(), (Rect{0, 116, 656, 136}));
}

TEST(LayoutBuild, NamesAreMatchedAsTheLanguageSays) {
  // Element names and the attributes of Window and Font match in any case, a control's name
  // attribute does not. The button has Name after name, so if both counted it would be called
  // "ignored".
  TestWindow t(R"(<WINDOW SIZE="50,60" Caption="0,0,0,10" sizeBOX="1,2,3,4" MinInfo="5,6" maxinfo="7,8">
    <font ID="3" Name="Arial" SIZE="20" Bold="true" />
    <verticallayout name="root">
      <BUTTON name="exact" Name="ignored" WIDTH="5" width="6" />
      <Label name="known" unknown="x" />
    </verticallayout>
  </WINDOW>)");
  ASSERT_TRUE(t.loaded) << t.loaded.description();
  const WindowAttributes& attributes = t.window.attributes();
  EXPECT_EQ(attributes.size, (Size{50, 60}));
  // The size attribute also sets the client size at once, without a call to setClientSize.
  EXPECT_EQ(t.window.clientSize(), (Size{50, 60}));
  EXPECT_EQ(attributes.caption, (Rect{0, 0, 0, 10}));
  EXPECT_EQ(attributes.sizebox, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(attributes.minInfo, (Size{5, 6}));
  EXPECT_EQ(attributes.maxInfo, (Size{7, 8}));
  const Font& font = t.window.font(3);
  EXPECT_EQ(font.face, "Arial");
  EXPECT_EQ(font.size, 20);
  EXPECT_TRUE(font.bold);
  CControlUI* button = t.window.findControl("exact");
  ASSERT_NE(button, nullptr);
  // The class name has the toolkit's own spelling, whatever case the layout used.
  EXPECT_EQ(button->className(), "Button");
  EXPECT_EQ(button->fixedWidth(), 6);
  // An unknown attribute is passed over and the control is still built.
  EXPECT_NE(t.window.findControl("known"), nullptr);
}

// The button inside the unknown Option must vanish with it and not move up into the parent, so the
// root is left with "after" alone. A Font nested in a layout is passed over as well.
TEST(LayoutBuild, UnknownElementsAreSkippedWithEverythingInside) {
  TestWindow t(windowLayout(R"(<VerticalLayout name="root">
      <Option name="option"><Button name="inside" /></Option>
      <Font id="1" name="Inner" />
      <Button name="after" />
    </VerticalLayout>)"));
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(t.window.findControl("option"), nullptr);
  EXPECT_EQ(t.window.findControl("inside"), nullptr);
  EXPECT_EQ(childNames(container(t.window, "root")), "after");
  EXPECT_NE(t.window.font(1).face, "Inner");  // declarations count only at a document's root
}

TEST(LayoutBuild, ListsWhatItIgnoredAndWhere) {
  // The spaces and line breaks in this text are part of the test, since the expected entries give
  // line and column counted from 1. An entry for an attribute points at the attribute's name, one
  // for a skipped element at its opening bracket. The last argument adds the fragment file to the
  // skin.
  TestWindow t(R"(<Window size="10,10" colour="red">
  <Font id="1" name="A" weight="bold" />
  <Font name="NoId" />
  <Default name="VScrollBar" value="width=&quot;8&quot; arrows=&quot;2&quot; oops" />
  <VerticalLayout name="root" sepheight="4" spacing="2">
    <Button name="b" txet="x"><Label /></Button>
    <Include source="frag.xml" count="2" mode="x" />
    <Include source="missing.xml" /><Option />
  </VerticalLayout>
  <Label name="second" />
</Window>)",
               {{"frag.xml", "<Windows lang=\"en\">\n  <Control name=\"f\" colour=\"1\" />\n</Windows>"}});
  ASSERT_TRUE(t.loaded) << t.loaded.description();
  std::vector<std::string> ignored;
  for (const IgnoredMarkup& entry : t.loaded.ignored) ignored.push_back(entry.description());
  // In the order met: declarations, the window's attributes, then the
  // controls (children before their parent's attributes); the fragment,
  // built twice, is listed once.
  EXPECT_EQ(ignored, (std::vector<std::string>{
                         "test.xml:2:25: <Font> weight",
                         "test.xml:3:3: <Font> skipped",
                         "test.xml:4:30: <Default> value:arrows",
                         "test.xml:4:30: <Default> value:oops",
                         "test.xml:1:22: <Window> colour",
                         "test.xml:6:31: <Label> skipped",
                         "test.xml:6:22: <Button> txet",
                         "test.xml:7:42: <Include> mode",
                         "frag.xml:1:10: <Windows> lang",
                         "frag.xml:2:21: <Control> colour",
                         "test.xml:8:14: <Include> source",
                         "test.xml:8:37: <Option> skipped",
                         "test.xml:5:45: <VerticalLayout> spacing",
                         "test.xml:10:3: <Label> skipped",
                     }));
  EXPECT_FALSE(t.loaded.moreIgnored);
  // An unknown attribute on the Include does not stop it: the fragment is still inserted twice.
  EXPECT_EQ(t.window.findControlAs<CContainerUI>("root")->count(), 3u);  // b, f, f

  std::string many;
  // The loop runs to the limit inclusive, which gives one unknown attribute more than the list may
  // hold. The numbered names keep them distinct, as XML forbids the same attribute twice on an
  // element.
  for (size_t i = 0; i <= kMaxIgnoredMarkup; ++i) many += " a" + std::to_string(i) + "=\"\"";
  TestWindow crowded(windowLayout("<Control" + many + " />"));
  EXPECT_EQ(crowded.loaded.ignored.size(), kMaxIgnoredMarkup);
  // The flag is what tells a full list from one that was cut off.
  EXPECT_TRUE(crowded.loaded.moreIgnored);
  EXPECT_TRUE(TestWindow(windowLayout("<Control name=\"c\" />")).loaded.ignored.empty());
}

TEST(LayoutBuild, ReadsTheByteOrderMarkCommentsAndEntities) {
  // The three bytes of the mark, the XML declaration and a comment all come before the root
  // element and must be passed over.
  TestWindow t("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- the window -->\n" +
               windowLayout(R"(<Label name="l" text="a &amp; &quot;b&quot; &lt;c&gt; &#x4E2D;" />)"));
  ASSERT_TRUE(t.loaded) << t.loaded.description();
  // The numeric entity for 4E2D comes out as its three UTF-8 bytes, and the named ones as plain
  // characters.
  EXPECT_EQ(t.window.findControl("l")->text(), "a & \"b\" <c> \xE4\xB8\xAD");
}

// A window has one root, so a second control beside it is left out while the load still succeeds.
TEST(LayoutBuild, OnlyTheFirstRootControlIsBuilt) {
  TestWindow t(windowLayout(R"(<Label name="first" /><Label name="second" />)"));
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(t.window.root()->name(), "first");
  EXPECT_EQ(t.window.findControl("second"), nullptr);
}

// The skin holds the file as msgBox.xml, and the window asks for it in capitals.
TEST(LayoutBuild, FindsTheLayoutFileWithoutRegardToCase) {
  TestWindow t(makeSkin({{"msgBox.xml", windowLayout("<Control name=\"c\" />")}}), "MSGBOX.XML");
  EXPECT_TRUE(t.loaded) << t.loaded.description();
}

TEST(LayoutBuild, SaysWhyAndWhereALayoutIsBroken) {
  const struct {
    std::string text;
    LoadStatus status;
    int line;
    int column;
  } cases[] = {
      {"<Window>\n  <Control>\n</Window>", LoadStatus::kBadXml, 3, 3},
      {"<Window size=\"1,1\">\n<Label text=\"a\" text=\n", LoadStatus::kBadXml, 2, 0},
      {"", LoadStatus::kBadXml, 1, 1},
      {"<Window><Font id=\"0\" name=\"A\" /></Window>", LoadStatus::kNoControl, 0, 0},
      {"<Window><Include source=\"x.xml\" /><Option /></Window>", LoadStatus::kNoControl, 0, 0},
  };
  for (const auto& c : cases) {
    TestWindow t(c.text);
    EXPECT_EQ(t.loaded.status, c.status) << c.text;
    if (c.line != 0) {
      EXPECT_EQ(t.loaded.line, c.line) << c.text;
    }
    if (c.column != 0) {
      EXPECT_EQ(t.loaded.column, c.column) << c.text;
    }
    // A failed load leaves no root behind, and its description names the file, so a message can
    // say which layout is at fault.
    EXPECT_EQ(t.window.root(), nullptr);
    EXPECT_NE(t.loaded.description().find("test.xml"), std::string::npos) << t.loaded.description();
  }
  TestWindow missing(makeSkin({}), "nowhere.xml");
  // A file that is not in the skin has its own status, apart from one that is there but cannot be
  // read as a layout.
  EXPECT_EQ(missing.loaded.status, LoadStatus::kMissing);
}

TEST(LayoutBuild, AcceptsUpToFourMebibytes) {
  const std::string head = "<Window><Control name=\"c\" /><!--";
  const std::string tail = "--></Window>";
  // The padding sits inside an XML comment, so the text is exactly at the limit and still a valid
  // layout with one control.
  const std::string fits = head + std::string(kMaxLayoutBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(fits.size(), 4194304u);
  EXPECT_TRUE(TestWindow(fits).loaded);
  // One more space after the root would be harmless to XML, so the size alone makes this load
  // fail.
  TestWindow tooLarge(fits + " ");
  EXPECT_EQ(tooLarge.loaded.status, LoadStatus::kTooLarge);
  EXPECT_EQ(tooLarge.window.root(), nullptr);
}

// Three copies of x and y appear between their neighbours, in document order. A missing file and
// counts of 0 and -2 insert nothing and do not fail the load. The file is found in any case, the
// fragment's root element may have any name, and a font declared there reaches the window.
TEST(LayoutInclude, InsertsTheFragmentCountTimesAtItsPlace) {
  TestWindow t(windowLayout(R"(<HorizontalLayout name="row">
      <Control name="before" />
      <Include source="Pair.XML" count="3" />
      <Include source="missing.xml" />
      <Include source="pair.xml" count="0" />
      <Include source="pair.xml" count="-2" />
      <Control name="after" />
    </HorizontalLayout>)"),
               {{"pair.xml", R"(<Anything><Font id="4" name="FromFragment" /><Control name="x" /><Label name="y" /></Anything>)"}});
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(childNames(container(t.window, "row")), "before,x,y,x,y,x,y,after");
  EXPECT_EQ(t.window.font(4).face, "FromFragment");
}

// The cycle goes through two files: a includes b, which asks for a again. That inner request is
// refused while a is still being inserted, whatever its count, so each control appears once.
TEST(LayoutInclude, FragmentsIncludingThemselvesInsertNothingMore) {
  TestWindow t(windowLayout(R"(<VerticalLayout name="root"><Include source="a.xml" /></VerticalLayout>)"),
               {{"a.xml", R"(<Windows><Control name="a" /><Include source="b.xml" /></Windows>)"},
                {"b.xml", R"(<Windows><Control name="b" /><Include source="a.xml" count="5" /></Windows>)"}});
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(childNames(container(t.window, "root")), "a,b");
}

// Two limits are tested together. The include asks for two thousand million copies, which must
// stop at the element limit, and 500 nested layouts go past the depth limit.
TEST(LayoutInclude, HugeCountsAndDeepNestingStayBounded) {
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "<VerticalLayout>";
  deep += "<Control name=\"bottom\" />";
  for (int i = 0; i < 500; ++i) deep += "</VerticalLayout>";
  TestWindow t(windowLayout("<VerticalLayout name=\"root\"><Include source=\"many.xml\" count=\"2000000000\" />" +
                            deep + "</VerticalLayout>"),
               {{"many.xml", "<W><Control /><Control /><Include source=\"many.xml\" /></W>"}});
  // Reaching a limit cuts the tree short but is no error, so the load still reports success.
  ASSERT_TRUE(t.loaded);
  EXPECT_LE(container(t.window, "root")->count(), static_cast<size_t>(kMaxLayoutElements));
  EXPECT_EQ(t.window.findControl("bottom"), nullptr);  // beyond the depth limit
  // Painting walks the nested tree that was kept, so the depth limit has to hold for this as well
  // as for building.
  t.paint();
}

TEST(LayoutBuild, TabLayoutSelectsItsFirstVisiblePage) {
  TestWindow t(windowLayout(R"(<TabLayout name="tabs">
      <Control name="p0" visible="false" />
      <Control name="p1" />
      <Control name="p2" />
    </TabLayout>)"));
  ASSERT_TRUE(t.loaded);
  auto* tabs = t.window.findControlAs<CTabLayoutUI>("tabs");
  ASSERT_NE(tabs, nullptr);
  // p0 hides itself, so the first page that can be selected is number 1. The others are then
  // hidden, which leaves one visible page.
  EXPECT_EQ(tabs->currentSelection(), 1);
  EXPECT_FALSE(t.window.findControl("p0")->isVisible());
  EXPECT_TRUE(t.window.findControl("p1")->isVisible());
  EXPECT_FALSE(t.window.findControl("p2")->isVisible());
  EXPECT_TRUE(tabs->selectItem(2));
  EXPECT_FALSE(t.window.findControl("p1")->isVisible());
  EXPECT_TRUE(t.window.findControl("p2")->isVisible());
  // The pages are numbered 0 to 2, so 3 is refused and the selection stays where it was.
  EXPECT_FALSE(tabs->selectItem(3));
  EXPECT_EQ(tabs->currentSelection(), 2);
}

// Reads attributes back through the getters, and with the controls that leave some out also checks
// their built-in values. Changing such a value in the toolkit changes how existing layouts look.
TEST(LayoutBuild, EveryControlReadsItsAttributes) {
  TestWindow t(windowLayout(R"(<VerticalLayout name="v" inset="1,2,3,4" sepheight="-4" vscrollbar="true">
      <Label name="label" font="3" textcolor="#FF112233" disabledtextcolor="#FF445566" textpadding="1,2,3,4" align="right" valign="bottom" showhtml="true" />
      <Text name="text" />
      <Button name="button" enabled="false" mouse="false" visible="false" bkcolor="#80FF0000" bkimage="file='x.png'" bordersize="2" bordercolor="#FF000000" />
      <Button name="borders" bordersize="1,2,3,4" />
      <Progress name="progress" value="40" />
      <Progress name="tall" height="20" />
      <RichEdit name="edit" multiline="false" autohscroll="true" wantreturn="false" wantctrlreturn="true" textcolor="#FF010203" />
    </VerticalLayout>)"));
  ASSERT_TRUE(t.loaded);
  auto* v = t.window.findControlAs<CVerticalLayoutUI>("v");
  EXPECT_EQ(v->inset(), (Rect{1, 2, 3, 4}));
  // A negative separator height is kept with its sign, not cut to zero.
  EXPECT_EQ(v->sepHeight(), -4);
  EXPECT_NE(v->verticalScrollBar(), nullptr);

  auto* label = t.window.findControlAs<CLabelUI>("label");
  EXPECT_EQ(label->font(), 3);
  EXPECT_EQ(label->textColor(), 0xFF112233u);
  EXPECT_EQ(label->disabledTextColor(), 0xFF445566u);
  EXPECT_EQ(label->textPadding(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(label->align(), HAlign::kRight);
  EXPECT_EQ(label->valign(), VAlign::kBottom);
  EXPECT_TRUE(label->showHtml());
  EXPECT_FALSE(label->textStyle().multiline);

  auto* text = t.window.findControlAs<CLabelUI>("text");
  // Text differs from Label before any attribute is read: it wraps over several lines, starts at
  // the top and has 2 pixels of padding left and right.
  EXPECT_TRUE(text->textStyle().multiline);
  EXPECT_EQ(text->valign(), VAlign::kTop);
  EXPECT_EQ(text->textPadding(), (Rect{2, 0, 2, 0}));

  CControlUI* button = t.window.findControl("button");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(button->isMouseEnabled());
  // Hidden and disabled controls are still found by name, otherwise code could not show them
  // again.
  EXPECT_FALSE(button->isVisible());
  EXPECT_EQ(button->bkColor(), 0x80FF0000u);
  EXPECT_EQ(button->bkImage(), "file='x.png'");
  // A single number sets all four sides, while four numbers set left, top, right and bottom one by
  // one.
  EXPECT_EQ(button->borderSize(), (Rect{2, 2, 2, 2}));
  EXPECT_EQ(button->borderColor(), 0xFF000000u);
  EXPECT_EQ(t.window.findControl("borders")->borderSize(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(t.window.findControlAs<CButtonUI>("borders")->align(), HAlign::kCenter);

  auto* progress = t.window.findControlAs<CProgressUI>("progress");
  EXPECT_EQ(progress->value(), 40);
  EXPECT_EQ(progress->minValue(), 0);
  EXPECT_EQ(progress->maxValue(), 100);
  // No height was given, so this is the progress bar's own 12. The next one shows that an
  // attribute overrides it.
  EXPECT_EQ(progress->fixedHeight(), 12);
  EXPECT_EQ(t.window.findControl("tall")->fixedHeight(), 20);

  auto* edit = t.window.findControlAs<CRichEditUI>("edit");
  EXPECT_FALSE(edit->isMultiline());
  EXPECT_TRUE(edit->autoHScroll());
  EXPECT_FALSE(edit->wantsReturn());
  EXPECT_TRUE(edit->wantsCtrlReturn());
  EXPECT_EQ(edit->textColor(), 0xFF010203u);
}

// The order in which the three layouts load matters: a puts its font 1 into the skin before b and
// c look for it. In b, the declarations after OwnDefault each lack a valid id or a name. They also
// claim to be the default, so if one of them counted it would replace OwnDefault.
TEST(LayoutResources, FontRulesPickOwnThenSharedThenTheDefault) {
  auto skin = makeSkin({
      {"a.xml", windowLayout(R"(<Font id="1" name="SharedOne" shared="true" /><Control />)")},
      {"b.xml", windowLayout(R"(
        <Font id="1" name="OwnOne" size="15" />
        <Font id="2" name="OwnDefault" default="true" />
        <Font id="-1" name="Negative" default="true" />
        <Font name="NoId" default="true" />
        <Font id="5" default="true" />
        <Control />)")},
      {"c.xml", windowLayout("<Control />")},
  });
  // All three windows use the same skin, which is where shared fonts are kept.
  CWindowUI a(*skin);
  CWindowUI b(*skin);
  CWindowUI c(*skin);
  ASSERT_TRUE(a.load("a.xml"));
  ASSERT_TRUE(b.load("b.xml"));
  ASSERT_TRUE(c.load("c.xml"));
  // The window's own font 1 hides the shared one in b only; a and c still get SharedOne.
  EXPECT_EQ(b.font(1).face, "OwnOne");
  EXPECT_EQ(b.font(1).size, 15);
  EXPECT_EQ(a.font(1).face, "SharedOne");
  EXPECT_EQ(c.font(1).face, "SharedOne");
  EXPECT_EQ(b.font(-1).face, "OwnDefault");
  EXPECT_EQ(b.font(7).face, "OwnDefault");   // undefined id
  EXPECT_EQ(b.font(5).face, "OwnDefault");   // the Font without a name was ignored
  EXPECT_EQ(c.font(-1).face, "");            // no default anywhere: the built-in font
  EXPECT_EQ(c.font(-1).size, 12);
}

// The first window stays open and is not loaded again. Its labels must pick up the new font 0 at
// the next paint, so a control has to look its font up by number and not keep the one it was built
// with.
TEST(LayoutResources, ASharedFontReplacesTheEarlierOneInEveryWindow) {
  auto skin = makeSkin({
      {"main.xml", windowLayout(R"(<Font id="0" name="Microsoft YaHei" size="12" default="true" shared="true" />
        <VerticalLayout><Label name="tip" font="0" text="Installing" /><Label name="plain" text="x" /></VerticalLayout>)")},
      {"box.xml", windowLayout(R"(<Font id="0" name="Microsoft YaHei" size="13" default="true" shared="true" /><Control />)")},
  });
  TestWindow main(std::move(skin), "main.xml");
  ASSERT_TRUE(main.loaded);
  main.paint();
  ASSERT_EQ(main.text.drawn().size(), 2u);
  EXPECT_EQ(main.text.drawn()[0].font.size, 12);

  // The skin was moved into the first window's fixture, so it is reached from there. Using the
  // same one is what lets the two windows share fonts.
  CWindowUI box(*main.skin);
  ASSERT_TRUE(box.load("box.xml"));
  main.paint();
  // Still two texts after the second paint: the list holds the last paint only, so the indexes
  // below refer to new drawings.
  ASSERT_EQ(main.text.drawn().size(), 2u);
  EXPECT_EQ(main.text.drawn()[0].font.size, 13);  // font 0
  EXPECT_EQ(main.text.drawn()[1].font.size, 13);  // the default font
}

TEST(LayoutResources, SharedDefaultsReachLaterWindows) {
  auto skin = makeSkin({
      {"a.xml", windowLayout(R"(<Default name="VScrollBar" shared="true" value="width=&quot;8&quot;" />
        <Default name="Label" value="text=&quot;own&quot;" /><Control />)")},
      {"b.xml", windowLayout(R"(<VerticalLayout name="v" vscrollbar="true"><Label name="l" /></VerticalLayout>)")},
  });
  // Layout a must load before b, since a shared default only reaches what is built after it.
  CWindowUI a(*skin);
  CWindowUI b(*skin);
  ASSERT_TRUE(a.load("a.xml"));
  ASSERT_TRUE(b.load("b.xml"));
  // The scroll bar is no element in b's layout. It is created because of vscrollbar="true", and
  // the shared default applies to it all the same.
  EXPECT_EQ(b.findControlAs<CContainerUI>("v")->verticalScrollBar()->fixedWidth(), 8);
  EXPECT_EQ(b.findControl("l")->text(), "");  // a's own default stays a's
}

}  // namespace
