// The pieces startAsDesktopUser is made of, for its tests. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "system/desktop_user.h"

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

// startAsDesktopUser with the token of the process behind `window`: in tests
// another window stands for the shell's (null: nothing starts).
bool startWithTokenOfWindow(HWND window, const std::string& commandLine, const std::string& folder);
