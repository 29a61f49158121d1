// The value syntaxes of the layout language, quirks included: layouts rely
// on them, so they read exactly as the skins were written against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/geometry.h"

// Optional blanks, an optional sign, then decimal digits up to the first
// character that is not one. No digits reads 0. Saturates at the int range.
int parseInteger(std::string_view text);

// "x,y": one number, exactly one character skipped, the next number.
// Missing numbers read 0 ("5" is 5,0).
Point parsePair(std::string_view text);
Size parseSize(std::string_view text);

// "left,top,right,bottom", read like a pair.
Rect parseRect(std::string_view text);

// Exactly "true" is true; everything else, "TRUE" and "1" included, is false.
bool parseBool(std::string_view text);

// Optional blanks, an optional "#", an optional "0x", then hexadecimal
// digits as one 0xAARRGGBB number. Six digits leave alpha 0; a value beyond
// 32 bits reads 0xFFFFFFFF; no digits reads 0.
uint32_t parseColor(std::string_view text);

// The value of a Default: name="value" pairs, exactly one character between
// a closing quote and the next name. Reading stops at the first pair that is
// not of that form; the pairs before it are kept, and `read` (when given)
// says how many bytes they took: text.size() when every pair was read.
std::vector<std::pair<std::string, std::string>> parseAttributeList(std::string_view text,
                                                                    size_t* read = nullptr);

// A picture reference: a bare file name, or key='value' pairs separated by
// exactly one blank (a pair with an empty value is ignored, an unknown key
// too).
struct ImageDescriptor {
  std::string file;
  bool hasSource = false;
  Rect source;  // in the picture, right and bottom exclusive
  bool hasDest = false;
  Rect dest;    // relative to the control's top-left corner
  Rect corner;  // widths of the borders that keep their size when stretched

  bool empty() const { return file.empty(); }
};

ImageDescriptor parseImageDescriptor(std::string_view text);
