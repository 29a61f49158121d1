// Shell links to the product's program: one on the desktop shared by all
// users, one at the top of the all-users Start menu (not in Programs).
#pragma once

#include <string>

#include "base/result.h"
#include "language/texts.h"

// Writes a shell link at `linkPath` (overwriting a file of that name) whose
// target is `target`, whose working folder is `target` cut before its last
// backslash (the whole text when it has none), whose icon is icon
// `iconIndex` of `target` and whose description (the tooltip) is
// `description`, "Start Korvane" in the user's language. COM is initialised on the calling thread for the
// call and left as it was found.
// Succeeds when the link was saved. Fails with kBadArgument (Win32 87,
// ERROR_INVALID_PARAMETER) when `target` is empty or `target` or `linkPath`
// is 260 characters or longer, with COM untouched; otherwise with kShell and
// the failing COM result of creating the link object, setting its
// properties or saving it.
Result createShortcut(const std::string& target, const std::string& linkPath, int iconIndex,
                      const std::string& description = texts::kShortcut.english);

// createShortcut(target, <folder>\<name>.lnk, iconIndex) in the all-users
// desktop or Start menu folder, then a shell notification that the item was
// created, whether or not the link was saved. Neither creates the folder; when
// the folder cannot be resolved, nothing happens (kShell). Answers as
// createShortcut.
Result createDesktopShortcut(const std::string& target, const std::string& name, int iconIndex,
                             const std::string& description = texts::kShortcut.english);
Result createStartMenuShortcut(const std::string& target, const std::string& name, int iconIndex,
                               const std::string& description = texts::kShortcut.english);
