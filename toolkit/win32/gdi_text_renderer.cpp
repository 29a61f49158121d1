#include "toolkit/win32/gdi_text_renderer.h"

#include <algorithm>
#include <climits>

#include "toolkit/win32/encoding.h"

namespace {

// As the stand-in renderer reads sizes: the magnitude, within 1..4096.
int pixelHeight(const Font& font) {
  // Widened before the sign flips, so the lowest int can't overflow: -12 gives 12, 0 gives 1 and
  // 9000 gives 4096.
  const int64_t size = font.size < 0 ? -static_cast<int64_t>(font.size) : font.size;
  return static_cast<int>(std::clamp<int64_t>(size, 1, 4096));
}

// Source-over of `argb` (opaque) at `coverage` of 255 onto a premultiplied
// pixel.
inline void blendCoverage(uint32_t& dst, uint32_t argb, uint32_t coverage) {
  if (coverage == 0) return;
  if (coverage == 255) {
    dst = argb | 0xFF000000u;
    return;
  }
  const uint32_t keep = 255 - coverage;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Alpha counts as a source of 255, so the result stays premultiplied. At coverage 128, a
    // channel of 255 over 0 gives (255 * 128 + 0 + 127) / 255 = 128; the 127 rounds to the nearest
    // value.
    const uint32_t source = shift == 24 ? 255 : (argb >> shift) & 0xFF;
    const uint32_t value = (source * coverage + ((dst >> shift) & 0xFF) * keep + 127) / 255;
    out |= std::min<uint32_t>(value, 255) << shift;
  }
  dst = out;
}

}  // namespace

GdiTextRenderer::GdiTextRenderer() : dc_(CreateCompatibleDC(nullptr)) {}

HFONT GdiTextRenderer::fontHandle(const Font& font) {
  for (const auto& [key, handle] : fonts_) {
    if (key == font) return handle.get();
  }
  LOGFONTW description{};
  description.lfHeight = -pixelHeight(font);  // a character height, not a cell height
  description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  description.lfItalic = font.italic ? TRUE : FALSE;
  description.lfUnderline = font.underline ? TRUE : FALSE;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  // Grey levels, not colour fringes: they become the text's alpha.
  description.lfQuality = ANTIALIASED_QUALITY;
  description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // At most LF_FACESIZE - 1 units, so the zeroed last element of lfFaceName still ends the name.
  const std::wstring face = utf8ToWide(font.face).substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), description.lfFaceName);
  ScopedFont handle(CreateFontIndirectW(&description));
  // A refusal isn't cached: the next call with this font asks GDI again.
  if (!handle) return nullptr;
  fonts_.emplace_back(font, std::move(handle));
  return fonts_.back().second.get();
}

void GdiTextRenderer::drawText(Surface& target, const Rect& box, const Rect& clip, std::string_view text,
                               const TextStyle& style) {
  const Rect visible = box.intersect(clip).intersect(target.bounds());
  if (visible.empty() || text.empty() || style.font == nullptr || !dc_) return;
  const std::wstring wide = utf8ToWide(text);
  if (wide.empty() || wide.size() > INT_MAX) return;
  const HFONT font = fontHandle(*style.font);
  if (font == nullptr || !scratch_.reserve(visible.width(), visible.height())) return;

  const Surface mask = scratch_.surface();
  // The scratch bitmap serves every call; glyphs left from an earlier one would count as coverage.
  for (int y = 0; y < visible.height(); ++y) std::fill(mask.row(y), mask.row(y) + visible.width(), 0u);
  {
    ScopedSelect bitmap(dc_.get(), scratch_.bitmap());
    ScopedSelect selected(dc_.get(), font);
    if (!bitmap || !selected) return;
    SetTextColor(dc_.get(), RGB(255, 255, 255));
    SetBkMode(dc_.get(), TRANSPARENT);
    // The mask's origin is the top left corner of visible. A box at 10 whose visible part begins
    // at 30 starts at -20 here, so clipping never changes alignment or line breaks.
    RECT area{box.left - visible.left, box.top - visible.top, box.right - visible.left, box.bottom - visible.top};
    UINT format = DT_NOPREFIX;
    format |= style.align == HAlign::kCenter ? DT_CENTER : style.align == HAlign::kRight ? DT_RIGHT : DT_LEFT;
    const int length = static_cast<int>(wide.size());
    if (style.multiline) {
      format |= DT_WORDBREAK;
      if (style.valign != VAlign::kTop) {
        // DrawText centres single lines only: place the block by its height.
        RECT measured = area;
        DrawTextW(dc_.get(), wide.c_str(), length, &measured, format | DT_CALCRECT);
        // A box 100 high around text 40 high leaves 60: centred text moves down 30, bottom text
        // 60. Text taller than the box makes this negative and moves up.
        const LONG free = (area.bottom - area.top) - (measured.bottom - measured.top);
        area.top += style.valign == VAlign::kCenter ? free / 2 : free;
      }
    } else {
      format |= DT_SINGLELINE;
      format |= style.valign == VAlign::kTop ? DT_TOP : style.valign == VAlign::kBottom ? DT_BOTTOM : DT_VCENTER;
    }
    DrawTextW(dc_.get(), wide.c_str(), length, &area, format);
    // GDI may batch its calls; the flush completes them before the loop below reads the pixels
    // directly.
    GdiFlush();
  }

  for (int y = 0; y < visible.height(); ++y) {
    const uint32_t* from = mask.row(y);
    uint32_t* to = target.row(visible.top + y) + visible.left;
    for (int x = 0; x < visible.width(); ++x) {
      const uint32_t m = from[x];
      const uint32_t coverage = std::max({(m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF});
      blendCoverage(to[x], style.color, coverage);
    }
  }
}

Size GdiTextRenderer::measureWrapped(std::string_view text, const Font& font, int width) {
  const HFONT handle = fontHandle(font);
  const std::wstring wide = utf8ToWide(text);
  if (handle == nullptr || !dc_ || wide.empty() || wide.size() > INT_MAX) return {};
  ScopedSelect selected(dc_.get(), handle);
  RECT area{0, 0, width, 0};
  DrawTextW(dc_.get(), wide.c_str(), static_cast<int>(wide.size()), &area,
            DT_NOPREFIX | DT_WORDBREAK | DT_CALCRECT);
  return {static_cast<int>(area.right), static_cast<int>(area.bottom)};
}

Size GdiTextRenderer::measureText(std::string_view text, const Font& font) {
  const HFONT handle = fontHandle(font);
  if (handle == nullptr || !dc_) return {};
  ScopedSelect selected(dc_.get(), handle);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc_.get(), &metrics);
  SIZE size{};
  const std::wstring wide = utf8ToWide(text);
  // Measures a single line: unlike DrawTextW, this call doesn't act on line breaks. Empty text
  // keeps the width 0.
  if (!wide.empty() && wide.size() <= INT_MAX) {
    GetTextExtentPoint32W(dc_.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
  }
  return {static_cast<int>(size.cx), static_cast<int>(metrics.tmHeight)};
}
