// A layout painted without a native window, GDI text included: what a
// window of that layout shows before any input. For reviews, the render
// tool and screenshot comparisons.
#pragma once

#include <string_view>

#include "toolkit/markup/layout_loader.h"
#include "toolkit/paint/surface.h"
#include "toolkit/resources/skin.h"

// Larger renderings are refused: at four bytes a pixel, 8192 x 8192 is
// 256 MiB already.
inline constexpr int kMaxRenderSide = 8192;

struct RenderedLayout {
  LoadResult loaded;
  Bitmap pixels{0, 0};  // premultiplied, as the window's back buffer holds them
};

// `size` 0 x 0 takes the layout's own size attribute. Pixels stay 0 x 0
// for a layout without a size, or one beyond kMaxRenderSide.
RenderedLayout renderLayout(Skin& skin, std::string_view file, Size size = {});
