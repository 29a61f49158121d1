// The installer's options, read from its command line. Portable: the text
// comes in as UTF-8, the program's own name already taken off.
//
//   /S            silent: no window, no dialog; the exit code says the outcome
//   /D=<folder>   the chosen folder, absolute; the last option: the rest of
//                 the line as it stands, blanks included, no quotes
//   /LOG=<file>   the run's log goes there
//   /PACKAGE=<file>  installs that package: no release service, no download
//   /LANG=<tag>   the language of the window and the boxes ("de", "zh-CN")
//   /?            the options, in a message box
//
// Options are case-insensitive and start with "/" or "-". An option in
// quotes as a whole ("/D=C:\Program Files\Apps"), as programs that start
// others with an argument list write it, is taken too.
#pragma once

#include <string>
#include <string_view>

#include "language/texts.h"

struct SetupOptions {
  bool silent = false;
  bool help = false;    // /? asked for the options
  std::string folder;   // /D=, empty when not given
  std::string logFile;  // /LOG=, empty when not given
  std::string packageFile;  // /PACKAGE=, empty when not given
  std::string language;     // /LANG=, a tag of ours; empty when not given
  // Why the command line cannot be used ("unknown option /X", ...); empty
  // when it can. The options read so far are kept.
  Saying error;
};

SetupOptions parseCommandLine(std::string_view arguments);

// The arguments of a whole Windows command line: what follows the program's
// name, which is quoted or ends at the first blank.
std::string_view argumentsOf(std::string_view commandLine);

// "C:\..." (a drive, a colon and a separator) or "\\server\share...": a
// folder that does not depend on the current drive or folder.
bool isAbsoluteWindowsPath(std::string_view path);

// The text /? shows, in `language`.
std::string optionsHelp(const TextTable& language);
