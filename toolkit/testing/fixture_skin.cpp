/*
 * Builds a test skin in memory: the layouts go in unchanged, and each picture is replaced by a
 * generated one of the same name, size and format. A picture's colour is computed from its name,
 * so a test can work out which colour to expect. The scroll bar picture is drawn in parts instead.
 */
#include "toolkit/testing/fixture_skin.h"

#include <string>

#include "base/ascii.h"
#include "toolkit/testing/fixture_skin_data.h"

namespace {

std::vector<uint32_t> filled(int width, int height, uint32_t color) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), color);
}

// default.xml cuts the scroll bar's parts out of this one picture by rows.
std::string scrollPicture(int width, int height) {
  // Pixels outside the parts stay transparent.
  std::vector<uint32_t> pixels = filled(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t color = 0;
      // At height 60 the arrows take rows 0 to 7 and 52 to 59.
      if (y < 8 || y >= height - 8) color = kScrollArrowColor;
      if (y >= 8 && y < 25) {
        // The edge colour covers the left 5 columns in rows 8 to 12 and 20 to 24; the rest of the
        // thumb is plain.
        const bool rim = x < 5 && (y < 13 || y >= 20);
        color = rim ? kScrollThumbEdgeColor : kScrollThumbColor;
      }
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = color;
    }
  }
  return encodePng(width, height, pixels);
}

}  // namespace

uint32_t fixturePictureColor(std::string_view name) {
  // FNV-1a, so every picture gets its own colour.
  uint32_t hash = 2166136261u;
  // The cast keeps bytes above 127 from being sign-extended into the upper bits. Case counts:
  // names differing only in case hash differently.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // Full alpha means premultiplying on decode leaves the colour as it is.
  return 0xFF000000u | (hash & 0x00FFFFFFu);
}

std::vector<SkinFile> fixtureSkinFiles() {
  std::vector<SkinFile> files;
  for (const FixtureLayout& layout : fixtureLayouts()) files.push_back({layout.name, layout.text});
  for (const FixturePicture& picture : fixturePictures()) {
    const int width = picture.width;
    const int height = picture.height;
    const uint32_t color = fixturePictureColor(picture.name);
    if (equalsIgnoreCase(picture.name, "scroll.png")) {
      files.push_back({picture.name, scrollPicture(width, height)});
    } else if (picture.jpeg) {
      // JPEG is lossy, so decoded pixels may differ slightly from the computed colour.
      files.push_back({picture.name, encodeJpeg(width, height, filled(width, height, color))});
    } else {
      files.push_back({picture.name, solidPng(width, height, color)});
    }
  }
  return files;
}

std::vector<uint8_t> fixtureSkinArchive() { return writeSkinArchive(fixtureSkinFiles()); }
