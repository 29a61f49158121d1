// The pieces openUrlInDefaultBrowser is made of, for its tests. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "system/browser.h"

// True for an address that can stand as one quoted argument: not empty, and
// without blanks, quotes or control characters.
bool isPlainAddress(const std::string& address);

// The data of every value of `key`, in enumeration order, each as text up to
// its first NUL whatever its type. A value whose data does not fit 16,383
// bytes gives an empty text; one whose name does not fit 16,383 bytes gives
// nothing.
std::vector<std::string> collectValueTexts(HKEY key);

// Replaces every occurrence of `pattern` in `text`, left to right and without
// overlap; an inserted replacement is never searched again. An empty text or
// pattern, or a replacement equal to the pattern, changes nothing.
void replaceAll(std::string& text, std::string_view pattern, std::string_view replacement);
