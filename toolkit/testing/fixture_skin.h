// The skin the toolkit is tested and measured against until the real one
// exists: the installer's window layouts as they are written, and pictures
// of the sizes they name, each filled with one colour.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/testing/skin_writer.h"

// install.xml with its three pages, msgBox.xml, pathmsgbox.xml, eula.xml
// (402 body lines) and every picture they name.
std::vector<SkinFile> fixtureSkinFiles();
std::vector<uint8_t> fixtureSkinArchive();

// The colour a fixture picture is filled with (opaque); scroll.png holds
// three: its arrows are kScrollArrowColor, its thumb kScrollThumbColor with
// a kScrollThumbEdgeColor rim 5 pixels wide.
uint32_t fixturePictureColor(std::string_view name);
inline constexpr uint32_t kScrollArrowColor = 0xFF202020;
inline constexpr uint32_t kScrollThumbColor = 0xFF808080;
inline constexpr uint32_t kScrollThumbEdgeColor = 0xFF404040;
