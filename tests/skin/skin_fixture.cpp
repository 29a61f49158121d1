#include "tests/skin/skin_fixture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <iterator>

#include "base/ascii.h"

const std::vector<uint8_t>& packedSkin() {
  // Filled on the first call and kept until the program ends, so the returned reference stays
  // valid. A file that cannot be opened gives an empty vector and no message here.
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(KORVANE_SKIN_ARCHIVE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

std::unique_ptr<Skin> makeSkin() {
  auto skin = std::make_unique<Skin>();
  // The ASSERT macros return without a value and so can't be used in a function that returns one.
  // The test is marked failed, but the caller still gets the skin.
  EXPECT_TRUE(skin->registerArchive(packedSkin())) << KORVANE_SKIN_ARCHIVE << " is no ZIP archive";
  return skin;
}

std::string entry(const Skin& skin, const std::string& name) {
  std::string bytes;
  EXPECT_EQ(skin.archive().read(name, 64 * 1024 * 1024, bytes), ReadStatus::kOk) << name;
  return bytes;
}

const std::vector<std::string> kLayouts = {
    "install.xml", "configpage.xml", "installingpage.xml", "finishpage.xml", "msgBox.xml",
    "pathmsgbox.xml", "eula.xml", "privacypolicy.xml", "default.xml",
    // The documents in the languages that have their own.
    "eula-zh-CN.xml", "privacypolicy-zh-CN.xml",
};

// Sizes are listed independently of the file names: bb_260_40.png stands here as 260 x 42. A row
// with width 0 answers false to named().
const std::vector<PackagePicture> kPictures = {
    {"install_bk.png", 655, 269, Format::kPng},
    {"finish_bk.png", 655, 339, Format::kPng},
    {"logo_84_84.png", 84, 84, Format::kPng},
    {"logo_zi.png", 103, 26, Format::kPng},
    {"b_260_42.png", 260, 42, Format::kPng},
    {"b_260_42_h.png", 260, 42, Format::kPng},
    {"bb_260_40.png", 260, 42, Format::kPng},
    {"bb_260_40_h.png", 260, 42, Format::kPng},
    {"min.png", 25, 25, Format::kPng},
    {"min_h.png", 25, 25, Format::kPng},
    {"min_p.png", 25, 25, Format::kPng},
    {"close_n.png", 25, 25, Format::kPng},
    {"close_h.png", 25, 25, Format::kPng},
    {"close_p.png", 25, 25, Format::kPng},
    {"arrow_down.png", 7, 6, Format::kPng},
    {"arrow_down_hover.png", 7, 6, Format::kPng},
    {"arrow_down_pressed.png", 7, 6, Format::kPng},
    {"arrow_up.png", 7, 6, Format::kPng},
    {"arrow_up_hover.png", 7, 6, Format::kPng},
    {"arrow_up_pressed.png", 7, 6, Format::kPng},
    {"pathline.png", 495, 35, Format::kPng},
    {"modify.png", 104, 35, Format::kPng},
    {"modify_pressed.png", 104, 35, Format::kPng},
    {"bg0.jpg", 656, 325, Format::kJpeg},
    {"bg1.jpg", 656, 325, Format::kJpeg},
    {"process_top.png", 490, 4, Format::kPng},
    {"hide.png", 104, 35, Format::kPng},
    {"hide_pressed.png", 104, 35, Format::kPng},
    {"hide_disable.png", 104, 36, Format::kPng},
    {"close_l.png", 9, 7, Format::kPng},
    {"msgWarning.png", 51, 51, Format::kPng},
    {"warning.png", 49, 48, Format::kPng},
    {"sho.png", 67, 27, Format::kPng},
    {"ok.png", 67, 27, Format::kPng},
    {"ok_ho.png", 67, 27, Format::kPng},
    {"head.png", 600, 32, Format::kPng},
    {"close2.png", 14, 14, Format::kPng},
    {"scroll.png", 8, 50, Format::kPng},
    {"arrow_down_disable.png", 0, 0, Format::kPng},
    {"arrow_up_disable.png", 0, 0, Format::kPng},
    {"edit.png", 0, 0, Format::kPng},
    {"error.png", 0, 0, Format::kPng},
    {"error_ho.png", 0, 0, Format::kPng},
    {"line.png", 0, 0, Format::kPng},
    {"logo_line.png", 0, 0, Format::kPng},
    {"min2.png", 0, 0, Format::kPng},
    {"process_bottom.png", 0, 0, Format::kPng},
    {"uninst_process_bottom.png", 0, 0, Format::kPng},
    {"uninst_process_top.png", 0, 0, Format::kPng},
};

namespace {

// Visits the element before its children. Layouts must not include each other in a circle, since
// the recursion ends only when the Includes do.
void walkElement(const Skin& skin, const pugi::xml_node& element, const std::string& file,
                 const std::function<void(const pugi::xml_node&, const std::string&)>& visit) {
  visit(element, file);
  // The Include itself has been visited by now; its fragment takes the place of its children,
  // which are not walked. The fragment's elements are reported under the fragment's file name, not
  // the including one.
  if (equalsIgnoreCase(element.name(), "Include")) {
    walkLayout(skin, element.attribute("source").value(), visit);
    return;
  }
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() == pugi::node_element) walkElement(skin, child, file, visit);
  }
}

}  // namespace

void walkLayout(const Skin& skin, const std::string& file,
                const std::function<void(const pugi::xml_node&, const std::string& file)>& visit) {
  const std::string text = entry(skin, file);
  // Owns the nodes handed to `visit`, so a visitor must not keep them after the walk of this file
  // returns.
  pugi::xml_document document;
  // A failure leaves only this call: when a fragment does not parse, the walk of the including
  // file goes on with the next element.
  ASSERT_TRUE(document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) << file;
  walkElement(skin, document.document_element(), file, visit);
}
