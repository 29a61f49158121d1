// The seam between painting and the system's text: the toolkit never draws
// or measures a glyph itself. The window host supplies the system's renderer;
// BlockTextRenderer (toolkit/paint) stands in where there is none.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/paint/surface.h"
#include "toolkit/resources/resource_table.h"

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

struct TextStyle {
  const Font* font = nullptr;  // never null when drawing
  uint32_t color = 0xFF000000;  // opaque 0xFFRRGGBB
  HAlign align = HAlign::kLeft;
  VAlign valign = VAlign::kCenter;
  // Multi-line text wraps at word boundaries; single-line text is cut at the
  // box's right edge, never wrapped.
  bool multiline = false;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;

  // Draws UTF-8 `text` aligned in `box`, touching no pixel outside `box` or
  // `clip`.
  virtual void drawText(Surface& target, const Rect& box, const Rect& clip,
                        std::string_view text, const TextStyle& style) = 0;

  // The size `text` takes on one line in `font`.
  virtual Size measureText(std::string_view text, const Font& font) = 0;
};
