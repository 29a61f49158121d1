// Fonts and default attribute lists declared by layouts. A window keeps one
// table of its own; the skin keeps the shared one that every window sees.
// A later declaration with the same id (or control name) replaces the
// earlier one, which is released at once: controls hold font ids, never
// fonts, and resolve them when they paint.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct Font {
  std::string face;
  int size = 12;  // character height in pixels, not points
  bool bold = false;
  bool underline = false;
  bool italic = false;

  friend bool operator==(const Font& a, const Font& b) {
    return a.face == b.face && a.size == b.size && a.bold == b.bold &&
           a.underline == b.underline && a.italic == b.italic;
  }
};

class ResourceTable {
 public:
  void setFont(int id, const Font& font) { fonts_[id] = font; }
  // Null when no font has that id.
  const Font* font(int id) const;

  void setDefaultFont(const Font& font) { defaultFont_ = font; }
  // Null until a font has been declared the default.
  const Font* defaultFont() const { return defaultFont_ ? &*defaultFont_ : nullptr; }

  // `controlName` is matched without regard to case.
  void setDefaultAttributes(std::string_view controlName, std::string_view list);
  // The attribute list for that control name, or null.
  const std::string* defaultAttributes(std::string_view controlName) const;

  void clear();

 private:
  std::map<int, Font> fonts_;
  std::optional<Font> defaultFont_;
  std::map<std::string, std::string, std::less<>> defaults_;  // by lower-case name
};
