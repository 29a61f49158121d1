// The items of a built-in setting that lists several (hosts, keys, pins):
// ";" between them. Portable.
#pragma once

#include <string_view>
#include <vector>

// Every item of `list` in order, empty ones left out; the views point into
// `list`.
inline std::vector<std::string_view> settingItems(std::string_view list) {
  std::vector<std::string_view> items;
  while (!list.empty()) {
    const size_t end = list.find(';');
    if (end != 0) items.push_back(list.substr(0, end));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return items;
}
