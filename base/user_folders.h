// The user's own folders, written by the names the environment gives them
// ("%TEMP%\", "%USERPROFILE%\") in what leaves the machine (the end report)
// and in the log, which others may read: their paths carry the user's name.
// Portable.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"

struct UserFolder {
  std::string path;  // ends in a backslash; empty: nothing to hide
  std::string name;  // what stands for it: "%TEMP%\"
};

// `text` with every occurrence of each folder written as its name, ASCII
// letters compared without case (as Windows compares paths). Where folders
// nest (the temporary folder lies in the profile), the longer one is named.
inline std::string withUserFoldersHidden(std::string_view text, std::vector<UserFolder> folders) {
  folders.erase(std::remove_if(folders.begin(), folders.end(), [](const UserFolder& f) { return f.path.empty(); }),
                folders.end());
  std::stable_sort(folders.begin(), folders.end(),
                   [](const UserFolder& a, const UserFolder& b) { return a.path.size() > b.path.size(); });
  std::string hidden;
  size_t at = 0;
  while (at < text.size()) {
    const auto here = std::find_if(folders.begin(), folders.end(), [&](const UserFolder& folder) {
      return text.size() - at >= folder.path.size() &&
             equalsIgnoreCase(text.substr(at, folder.path.size()), folder.path);
    });
    if (here != folders.end()) {
      hidden += here->name;
      at += here->path.size();
    } else {
      hidden += text[at++];
    }
  }
  return hidden;
}
