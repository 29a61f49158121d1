// The run's log file. Windows only. Paths are UTF-8.
#pragma once

#include <memory>
#include <string>

#include "log/run_log.h"

// A new file "KorvaneSetup <yyyy-mm-dd> #NNN.log" in `folder` (ending in a
// separator), NNN the first number from 001 whose name is free. Made new,
// never over or through anything at its name. Null when none can be made.
std::unique_ptr<LogSink> newLogFile(const std::string& folder, const std::string& date);

// The file `path`, made new: a file already there is replaced, and a link
// there is removed itself, never followed. Null when it cannot be made.
std::unique_ptr<LogSink> logFileAt(const std::string& path);
