// Entry names of an archive, made safe to join to the base folder. Both "/"
// and "\" separate folders in an entry name, whatever the system.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

// Drops a leading drive prefix (a letter and ":") and leading separators,
// then everything up to and including the last ".." component (at the
// start, between separators or at the end). What is left is joined with
// `separator`, runs of separators collapsed, with no separator at either
// end; it may be empty ("../" names the base folder itself).
std::string makeSafeEntryName(std::string_view name, char separator);

// True when `name` can be joined to a base folder without leaving it or
// standing for another file there: no separator at its start, no ".."
// component, no component that Windows takes for a device (CON, NUL, COM1,
// LPT1.txt, ...) instead of a file, none of the form of a short name
// ("KORVAN~1.EXE"), and no character Windows never allows in a name (":",
// which names a stream, < > " | ? * and the control characters). The empty
// name is the base folder itself.
bool isSafeEntryName(std::string_view name);

