// The run logs' names and which of them to keep, and whether a log file was
// opened where it was named. Portable; the files are log_file.h's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How many of the installer's own logs stay in its log folder: the newest.
inline constexpr size_t kKeptLogs = 30;

// "KorvaneSetup <date> #NNN.log", the run's log in the installer's folder.
std::string logFileName(const std::string& date, int number);

// The highest number of the logs of `date` among `names`; 0 when there is
// none.
int highestLogNumber(const std::vector<std::string>& names, const std::string& date);

// Of `names` (a folder's entries), the installer's logs past the newest
// `keep`, by date and then number: what may go. Other names never do.
std::vector<std::string> logsToRemove(const std::vector<std::string>& names, size_t keep = kKeptLogs);

// Whether `opened`, the path the system reports for what it opened
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), is `named` ("C:\..." or
// "\\server\share\...", whole, its folders in their long form): a junction,
// a link or a mount point on the way makes them differ. ASCII letters are
// compared without case; any other character as it is, so a difference
// there refuses too.
bool isOpenedPath(std::string_view named, std::string_view opened);
