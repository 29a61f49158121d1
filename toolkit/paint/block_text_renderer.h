// A text renderer without fonts: every character that is not a blank is a
// solid cell of the text colour, half the font size wide and the font size
// high. It stands in for the system's renderer where there is none (native
// tests, benchmarks, fuzzing) and remembers what it was asked to draw.
#pragma once

#include <string>
#include <vector>

#include "toolkit/platform/text_renderer.h"

class BlockTextRenderer : public TextRenderer {
 public:
  struct Drawn {
    std::string text;
    Rect box;
    Font font;
    uint32_t color = 0;
    HAlign align = HAlign::kLeft;
    VAlign valign = VAlign::kCenter;
    bool multiline = false;
  };

  void drawText(Surface& target, const Rect& box, const Rect& clip, std::string_view text,
                const TextStyle& style) override;
  Size measureText(std::string_view text, const Font& font) override;

  // One entry per drawText call since the last clear.
  const std::vector<Drawn>& drawn() const { return drawn_; }
  void clear() { drawn_.clear(); }

  static int cellWidth(const Font& font);
  static int lineHeight(const Font& font);

 private:
  std::vector<Drawn> drawn_;
};
