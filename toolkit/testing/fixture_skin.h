// The skin the toolkit is tested and measured against: the package's
// layouts as the build packed them (skin/), and in place of each of its
// pictures one of the same size and format filled with one colour, so that
// a test can tell from a pixel which picture was drawn there.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/testing/skin_writer.h"

// Every layout of the package (install.xml with its pages, msgBox.xml,
// pathmsgbox.xml, eula.xml, privacypolicy.xml, default.xml) and a stand-in
// for every picture.
std::vector<SkinFile> fixtureSkinFiles();
std::vector<uint8_t> fixtureSkinArchive();

// The colour a fixture picture is filled with (opaque); scroll.png holds
// three: its arrows (the top and bottom 8 rows) are kScrollArrowColor, its
// thumb (rows 8 to 24) kScrollThumbColor with a kScrollThumbEdgeColor rim 5
// pixels wide.
uint32_t fixturePictureColor(std::string_view name);
inline constexpr uint32_t kScrollArrowColor = 0xFF202020;
inline constexpr uint32_t kScrollThumbColor = 0xFF808080;
inline constexpr uint32_t kScrollThumbEdgeColor = 0xFF404040;
