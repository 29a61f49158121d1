/*
 * Lays out and paints text as solid cells whose size follows from the font size alone. drawText
 * first logs the request, then has the text split into lines of blank flags, places the block of
 * lines in the box and fills one rectangle per visible non-blank character. measureText uses the
 * same cell size but treats the text as a single unwrapped line. The log grows with each drawText
 * call until clear() empties it.
 */
#include "toolkit/paint/block_text_renderer.h"

#include <algorithm>

#include "toolkit/paint/compositor.h"

namespace {

// Code points of UTF-8 text, one flag per code point: true for a blank.
std::vector<bool> characters(std::string_view text) {
  std::vector<bool> blanks;
  for (const char c : text) {
    // Continuation bytes belong to the code point before them.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    blanks.push_back(c == ' ' || c == '\t');
  }
  return blanks;
}

// Splits into lines at line breaks and, for multi-line text, at blanks
// where the next word would cross `width` cells.
std::vector<std::vector<bool>> lines(std::string_view text, bool multiline, int widthInCells) {
  // Starting with one empty line keeps result.back() valid throughout and gives empty text one
  // line.
  std::vector<std::vector<bool>> result(1);
  size_t start = 0;
  // The loop also runs with start equal to the size, so in multi-line text "a\n" yields a second,
  // empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<bool> line = characters(text.substr(start, end - start));
    if (!multiline) {
      // Single-line text loses its line breaks and the parts join up: "ab\ncd" becomes four cells
      // in one line.
      result.back().insert(result.back().end(), line.begin(), line.end());
      start = end + 1;
      continue;
    }
    for (size_t i = 0; i < line.size();) {
      size_t wordEnd = i;
      while (wordEnd < line.size() && !line[wordEnd]) ++wordEnd;
      auto& current = result.back();
      // With 5 cells, "ab cd ef" puts "ab cd" on the first line and "ef" on the next. A word wider
      // than the limit stays whole on its own line, since an empty line is never broken.
      if (!current.empty() && static_cast<int>(current.size() + (wordEnd - i)) > widthInCells) {
        result.emplace_back();
      }
      result.back().insert(result.back().end(), line.begin() + static_cast<ptrdiff_t>(i),
                           line.begin() + static_cast<ptrdiff_t>(wordEnd));
      i = wordEnd;
      while (i < line.size() && line[i]) {
        // Blanks at the start of a line are dropped, while those before a wrap stay at the end of
        // the old line and count in its width when it is aligned.
        if (!result.back().empty()) result.back().push_back(true);
        ++i;
      }
    }
    start = end + 1;
    if (start <= text.size()) result.emplace_back();
  }
  return result;
}

}  // namespace

int BlockTextRenderer::cellWidth(const Font& font) { return std::max(1, lineHeight(font) / 2); }

int BlockTextRenderer::lineHeight(const Font& font) {
  // Widened before negating, because the lowest int has no positive counterpart. Sizes -12 and 12
  // both give a height of 12 and a cell width of 6; size 0 gives 1 and 1.
  const int64_t size = font.size < 0 ? -static_cast<int64_t>(font.size) : font.size;
  return static_cast<int>(std::clamp<int64_t>(size, 1, 4096));
}

void BlockTextRenderer::drawText(Surface& target, const Rect& box, const Rect& clip,
                                 std::string_view text, const TextStyle& style) {
  const Font font = style.font != nullptr ? *style.font : Font{};
  drawn_.push_back({std::string(text), box, font, style.color, style.align, style.valign,
                    style.multiline});
  const int cell = cellWidth(font);
  const int height = lineHeight(font);
  const auto all = lines(text, style.multiline, std::max(1, box.width() / cell));
  const int64_t total = static_cast<int64_t>(all.size()) * height;
  int64_t y = box.top;
  // The offset turns negative when the text is taller than the box: two lines of 12 in a height of
  // 20 start at -2 and stick out equally above and below, where the visible rectangle cuts them.
  if (style.valign == VAlign::kCenter) y += (box.height() - total) / 2;
  if (style.valign == VAlign::kBottom) y += box.height() - total;
  const Rect visible = box.intersect(clip);
  for (const auto& line : all) {
    const int64_t width = static_cast<int64_t>(line.size()) * cell;
    int64_t x = box.left;
    if (style.align == HAlign::kCenter) x += (box.width() - width) / 2;
    if (style.align == HAlign::kRight) x += box.width() - width;
    for (const bool blank : line) {
      if (!blank && x < visible.right && y < visible.bottom) {
        // One pixel of the cell stays free so that neighbouring characters remain distinguishable;
        // a cell one pixel wide is filled completely.
        const Rect glyph{clampCoordinate(x), clampCoordinate(y), clampCoordinate(x + std::max(1, cell - 1)),
                         clampCoordinate(y + height)};
        fillRect(target, visible, glyph, style.color);
      }
      x += cell;
      if (x >= visible.right) break;
    }
    y += height;
    if (y >= visible.bottom) break;
  }
}

Size BlockTextRenderer::measureText(std::string_view text, const Font& font) {
  const int64_t width = static_cast<int64_t>(characters(text).size()) * cellWidth(font);
  return {clampCoordinate(width), lineHeight(font)};
}
