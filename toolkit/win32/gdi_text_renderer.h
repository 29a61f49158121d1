// The system's text for the toolkit (toolkit/platform/text_renderer.h):
// DrawTextW in the layout's fonts, UTF-8 turned into UTF-16 first. Glyphs
// are drawn white on black into a scratch bitmap whose grey levels then
// blend the text colour into the target, so the target's alpha stays
// right and nothing outside the box and clip is touched. Fonts are made on
// first use and kept while the renderer lives.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "base/win_handles.h"
#include "toolkit/platform/text_renderer.h"
#include "toolkit/win32/dib.h"

class GdiTextRenderer : public TextRenderer {
 public:
  GdiTextRenderer();
  GdiTextRenderer(const GdiTextRenderer&) = delete;
  GdiTextRenderer& operator=(const GdiTextRenderer&) = delete;

  void drawText(Surface& target, const Rect& box, const Rect& clip, std::string_view text,
                const TextStyle& style) override;
  // The width of the text and the font's line height (also for no text).
  Size measureText(std::string_view text, const Font& font) override;
  // The size `text` takes wrapped as drawText wraps multi-line text in a
  // box `width` pixels wide: wider than that when a word does not fit.
  Size measureWrapped(std::string_view text, const Font& font, int width);

  // The GDI font for `font`: its face, its size as the character height in
  // pixels, bold, underline, italic. Null when GDI refuses.
  HFONT fontHandle(const Font& font);

 private:
  ScopedMemoryDc dc_;
  DibSection scratch_;
  std::vector<std::pair<Font, ScopedFont>> fonts_;
};
