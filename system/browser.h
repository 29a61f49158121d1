// Opening an address in the default web browser: its open command is looked
// up in the registry and run with the address filled in.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// Finds the default browser's ProgId (the "Progid" of the http UserChoice key
// when that key opens, else the default value of HKEY_CLASSES_ROOT\.html, else
// "htmlfile"), takes the command of <ProgId>\shell\open\command (the first of
// its value texts that contains ".exe", else the last) or, when that key does
// not open, the first value of http\shell\open\command, puts the address in
// place of every "%1" (or appends it after a blank when there is none) and
// runs the result with WinExec, shown. Starts nothing when neither command key
// opens, the fallback's first value cannot be read, the command is empty or
// the command line would be longer than 1,023 characters. Does not wait for
// the browser.
void openUrlInDefaultBrowser(const std::string& address);

// The data of every value of `key`, in enumeration order, each as text up to
// its first NUL whatever its type. A value whose data does not fit 16,383
// bytes gives an empty text; one whose name does not fit 16,383 bytes gives
// nothing.
std::vector<std::string> collectValueTexts(HKEY key);

// Replaces every occurrence of `pattern` in `text`, left to right and without
// overlap; an inserted replacement is never searched again. An empty text or
// pattern, or a replacement equal to the pattern, changes nothing.
void replaceAll(std::string& text, std::string_view pattern, std::string_view replacement);
