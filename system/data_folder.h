// The installer's and the uninstaller's own folder, %ProgramData%\Korvane:
// what they keep that is not the product. Only administrators may change
// anything in it, so that an elevated run never writes or deletes by a name
// that someone else can point elsewhere (the user's %TEMP% comes from the
// user's own settings). Windows only; paths are UTF-8.
#pragma once

#include <string>

#include "base/log_line.h"
#include "base/result.h"

enum class DataFolder {
  kLogs,       // every run's log; Users may read them
  kUninstall,  // the uninstaller kept for the uninstall entry, and its copies
  kDownloads,  // the package being downloaded, kept for the next run until installed
};

// The folder `which`, ending in a backslash, made first when missing.
// %ProgramData%\Korvane itself is used only when it is ours (a real folder,
// owned by Administrators, SYSTEM or TrustedInstaller, that nobody else may
// change); any other (a link, a folder a user made first) is moved aside
// under a new name, never walked through, and made anew with our rights.
// `log` is told when that happens. Fails with kFileSystem (the Win32 error
// beneath) when ProgramData cannot be had or the folder cannot be made.
Result dataFolder(DataFolder which, std::string& path, const LogLine& log = {});
