// Starting programs with the rights of the user's desktop instead of ours.
// The installer runs elevated; what it starts for the user (the download
// guide page in the browser, the product after Start Now) must not be: a
// browser command is whatever any of the user's programs wrote into the
// registry, and the product has no use for administrator rights.
#pragma once

#include <windows.h>

#include <string>

// What the token taken from another process tells of it.
struct TokenFacts {
  bool read = false;       // the facts below could be had
  DWORD session = 0;       // its session
  DWORD ourSession = 0;    // the installer's session
  bool elevated = false;   // TokenElevation: it has administrator rights
};

// Whether a program may be started with that token for the user: of the
// installer's session (not another user's desktop), and not elevated (a
// shell that runs elevated would hand its rights on).
bool mayStartWithToken(const TokenFacts& facts);

// Starts `commandLine` (UTF-8; the program quoted by the caller) in `folder`
// (empty: the user's default) with a primary token duplicated from the
// process behind the desktop shell's window (GetShellWindow), which runs
// with the user's own rights; shown normally, inheriting none of our
// handles, not waited for. False, with nothing started, when there is no
// shell window, its process or token cannot be taken or may not be used
// (mayStartWithToken), the text cannot be converted, or the process cannot
// be created: nothing is ever started with our own token instead.
bool startAsDesktopUser(const std::string& commandLine, const std::string& folder);

// The same with the token of the process behind `window`; for tests, where
// another window stands for the shell's (null: nothing starts).
bool startWithTokenOfWindow(HWND window, const std::string& commandLine, const std::string& folder);
