#include "tests/skin/render_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

uint32_t straight(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0) return 0;
  const auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
  return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

Bitmap renderToPng(CWindowUI& window, TextRenderer& text, const std::string& path) {
  window.setTextMeasurer(&text);
  window.layoutIfNeeded();
  Bitmap bitmap(window.clientSize().width, window.clientSize().height);
  Surface surface = bitmap.surface();
  window.paint(surface, text);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) pixels.push_back(straight(bitmap.pixel(x, y)));
  }
  const std::string png = encodePng(bitmap.width(), bitmap.height(), pixels);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  EXPECT_TRUE(out.write(png.data(), static_cast<std::streamsize>(png.size()))) << path;
  return bitmap;
}
