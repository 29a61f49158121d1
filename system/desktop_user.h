// Starting programs with the rights of the user's desktop instead of ours.
// The installer runs elevated; what it starts for the user (the download
// guide page in the browser, the product after Start Now) must not be: a
// browser command is whatever any of the user's programs wrote into the
// registry, and the product has no use for administrator rights.
#pragma once

#include <string>

// Starts `commandLine` (UTF-8; the program quoted by the caller) in `folder`
// (empty: the user's default) with a primary token duplicated from the
// process behind the desktop shell's window (GetShellWindow), which runs
// with the user's own rights; shown normally, inheriting none of our
// handles, not waited for. False, with nothing started, when there is no
// shell window, its process or token cannot be taken or may not be used
// (mayStartWithToken), the text cannot be converted, or the process cannot
// be created: nothing is ever started with our own token instead.
bool startAsDesktopUser(const std::string& commandLine, const std::string& folder);
