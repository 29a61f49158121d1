// The run's log file. Windows only. Paths are UTF-8.
#pragma once

#include <memory>
#include <string>

#include "log/log_names.h"
#include "log/run_log.h"

// A new file logFileName(date, NNN) in `folder` (ending in a separator), NNN
// one past the highest number of that date there (so that the newest log
// always has the highest number, also once older ones are gone), `made` its
// name. Made new, never over or through anything at its name. Null when
// none can be made.
// `program` names whose logs these are (log_names.h).
std::unique_ptr<LogSink> newLogFile(const std::string& folder, const std::string& date, std::string* made = nullptr,
                                    std::string_view program = kSetupLogs);

// A run's new log in `folder` (ending in a separator), named for today's
// local date (newLogFile), the oldest of `program`'s beyond the newest
// kKeptLogs deleted (removeOldLogs). Null when none can be made.
std::unique_ptr<LogSink> newLogOfToday(const std::string& folder, std::string_view program = kSetupLogs);

// Deletes the installer's logs in `folder` past the newest kKeptLogs
// (logsToRemove), each through a handle that does not follow a link; never
// `current`, the run's own.
void removeOldLogs(const std::string& folder, const std::string& current = {}, std::string_view program = kSetupLogs);

// The file `path` (as /LOG= names it), opened without following a link and
// made when missing, then emptied through that handle; never deleted or
// made anew by its name. Refused, with `why` set and nothing there changed
// (a file made for it is removed again through its handle), when it is a
// link, a folder, a file with more than one name (a hard link), or when the
// path the system opened is not the one named (a junction or a link
// above it).
std::unique_ptr<LogSink> logFileAt(const std::string& path, std::string& why);
