/*
 * Builds the names of layout texts and fills the {name} placeholders of texts. A Saying holds a
 * text and its values apart, so the same one can be given in English or through a TextTable, being
 * filled only when asked for.
 */
#include "language/texts.h"

#include <algorithm>

#include "language/text_table.h"

std::string layoutTextName(std::string_view layoutFile, std::string_view control) {
  std::string_view stem = layoutFile.substr(0, layoutFile.rfind('.'));
  if (const size_t slash = stem.find_last_of("/\\"); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
  std::string name(stem);
  name += '.';
  name += control;
  return name;
}

std::string fillText(std::string_view text, const TextValues& values) {
  std::string filled;
  filled.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // A brace without its partner ends the search, and the rest is copied as it stands.
    if (close == std::string_view::npos) break;
    filled.append(text.substr(at, open - at));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto value = std::find_if(values.begin(), values.end(), [name](const auto& v) { return v.first == name; });
    if (value != values.end()) {
      // A value goes straight to the output and is not searched again, so braces inside it stay.
      // For "{percent}%" with percent 40, close is 8, at becomes 9 and the result is "40%".
      filled.append(value->second);
    } else {
      filled.append(text.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  filled.append(text.substr(at));
  return filled;
}

std::vector<std::string> placeholdersOf(std::string_view text) {
  std::vector<std::string> found;
  size_t at = 0;
  while (true) {
    const size_t open = text.find('{', at);
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    found.emplace_back(text.substr(open, close - open + 1));
    at = close + 1;
  }
  // Sorting lets texts with different word order compare equal; repeats are kept, so their number
  // counts too.
  std::sort(found.begin(), found.end());
  return found;
}

std::string Saying::in(const TextTable& language) const {
  return text == nullptr ? std::string() : fillText(language.text(*text), values);
}

std::string Saying::english() const { return text == nullptr ? std::string() : fillText(text->english, values); }
