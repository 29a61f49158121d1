// Opening an address in the default web browser: its open command is looked
// up in the registry and run with the address filled in.
#pragma once

#include <string>

// Finds the default browser's ProgId (the "Progid" of the http UserChoice key
// when that key opens, else the default value of HKEY_CLASSES_ROOT\.html, else
// "htmlfile"), takes the command of <ProgId>\shell\open\command (the first of
// its value texts that contains ".exe", else the last) or, when that key does
// not open, the first value of http\shell\open\command, puts the address,
// quoted, in place of every "%1" (a "%1" the command quotes itself takes it
// as it is; without any, it is appended after a blank) and starts the result
// with the rights of the user's desktop (system/desktop_user.h), never ours.
// Starts nothing when the address is empty or holds a blank, a quote or a
// control character, neither command key opens, the fallback's first value
// cannot be read, the command is empty, the command line would be longer
// than 1,023 characters, or there is no desktop to take the rights from.
// Does not wait for the browser.
void openUrlInDefaultBrowser(const std::string& address);
