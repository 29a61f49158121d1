/*
 * Builds skins from in-memory file lists and loads windows out of them. A layout string becomes an
 * archive entry like the other files, is registered with the skin and is then loaded by name. A
 * failed registration is recorded as a test expectation, and the skin is returned all the same.
 */
#include "tests/toolkit/toolkit_fixture.h"

#include <gtest/gtest.h>

std::unique_ptr<Skin> makeSkin(const std::vector<SkinFile>& files) {
  auto skin = std::make_unique<Skin>();
  std::vector<SkinFile> all = files;
  // An archive needs one entry at least.
  if (all.empty()) all.push_back({"empty.txt", ""});
  EXPECT_TRUE(skin->registerArchive(writeSkinArchive(all)));
  return skin;
}

std::unique_ptr<Skin> makeFixtureSkin() {
  static const std::vector<uint8_t> archive = fixtureSkinArchive();
  auto skin = std::make_unique<Skin>();
  EXPECT_TRUE(skin->registerArchive(archive));
  return skin;
}

TestWindow::TestWindow(const std::string& layout, std::vector<SkinFile> others) : TestWindow([&] {
  others.push_back({"test.xml", layout});
  return makeSkin(others);
}(), "test.xml") {}

// The window is built on `*skin`, so `skin` has to stay declared before `window`.
TestWindow::TestWindow(std::unique_ptr<Skin> built, const std::string& file)
    : skin(std::move(built)), window(*skin), loaded(window.load(file)) {}

Bitmap TestWindow::paint() {
  const Size pixels = window.scale().toDevice(window.clientSize());
  Bitmap bitmap(pixels.width, pixels.height);
  Surface surface = bitmap.surface();
  text.clear();
  window.paint(surface, text);
  return bitmap;
}

std::string windowLayout(const std::string& body, const std::string& size) {
  return "<Window size=\"" + size + "\">" + body + "</Window>";
}

// Adding alpha / 2 rounds to nearest: in 0x80400000 red is (64 * 255 + 64) / 128 = 128, giving
// 0x80800000.
uint32_t unpremultiplied(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0) return 0;
  const auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
  return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}
