// The run logs' names and which of them to keep, and whether a log file was
// opened where it was named. Portable; the files are log_file.h's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How many of a program's own logs stay in the log folder: the newest.
inline constexpr size_t kKeptLogs = 30;

// The programs whose logs share the folder, each numbering its own.
inline constexpr std::string_view kSetupLogs = "KorvaneSetup";
inline constexpr std::string_view kUninstallLogs = "KorvaneUninstall";

// "<program> <date> #NNN.log", a run's log in the log folder.
std::string logFileName(const std::string& date, int number, std::string_view program = kSetupLogs);

// The highest number of `program`'s logs of `date` among `names`; 0 when
// there is none.
int highestLogNumber(const std::vector<std::string>& names, const std::string& date,
                     std::string_view program = kSetupLogs);

// Of `names` (a folder's entries), `program`'s logs past the newest `keep`,
// by date and then number: what may go. Other names never do.
std::vector<std::string> logsToRemove(const std::vector<std::string>& names, size_t keep = kKeptLogs,
                                      std::string_view program = kSetupLogs);

// Whether `opened`, the path the system reports for what it opened
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), is `named` ("C:\..." or
// "\\server\share\...", whole, its folders in their long form): a junction,
// a link or a mount point on the way makes them differ. ASCII letters are
// compared without case; any other character as it is, so a difference
// there refuses too.
bool isOpenedPath(std::string_view named, std::string_view opened);
