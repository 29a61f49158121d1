// Skins and windows for the toolkit tests: each test builds its own Skin,
// so nothing shared leaks from one test into the next.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/paint/block_text_renderer.h"
#include "toolkit/paint/surface.h"
#include "toolkit/testing/fixture_skin.h"
#include "toolkit/testing/skin_writer.h"
#include "toolkit/window.h"

// A skin registered with exactly these files.
std::unique_ptr<Skin> makeSkin(const std::vector<SkinFile>& files);
// A skin of the fixture skin's archive (toolkit/testing/fixture_skin.h),
// made once per test program.
std::unique_ptr<Skin> makeFixtureSkin();

// One window built from `layout` (as "test.xml") in a skin that also holds
// `others`.
struct TestWindow {
  explicit TestWindow(const std::string& layout, std::vector<SkinFile> others = {});
  TestWindow(std::unique_ptr<Skin> skin, const std::string& file);

  // Paints the whole client area, at the window's scale, into a fresh
  // bitmap.
  Bitmap paint();

  std::unique_ptr<Skin> skin;
  CWindowUI window;
  LoadResult loaded;
  BlockTextRenderer text;
};

// A window layout of the given size holding `body` as its controls.
std::string windowLayout(const std::string& body, const std::string& size = "100,100");

// Straight 0xAARRGGBB of a premultiplied pixel (exact for opaque ones).
uint32_t unpremultiplied(uint32_t pixel);
