// The folder check: whether a chosen folder can take the product, and the
// product folder in it made ready before anything else of the run touches
// it. The wizard runs it when Install is pressed, the silent install before
// its run. Windows only; folders are UTF-8.
#pragma once

#include <string>

#include "base/log_line.h"
#include "base/result.h"

// Whether `folder` can take the product, and the product folder in it
// (its Korvane subfolder) made ready for it: the folder exists, and the
// product folder is
//   - made new with the product folder's rights (system/folder_rights.h),
//     when there is none;
//   - used as it stands, when it and everything in it is ours;
//   - taken over whole (everything in it made ours, links in it removed)
//     before anything else touches it, when an installation of ours names
//     it (the product key's folder, or the list of its files inside) or it
//     holds no file;
//   - refused, when it is a link, or holds files that no installation of
//     ours put there: someone else's, and nothing in it changes.
// Then a probe file (".lifile") is written there. `log` is told what was
// found. kFileSystem with the Win32 error and a sentence for the log
// otherwise.
Result checkInstallFolder(const std::string& folder, const LogLine& log = {});
