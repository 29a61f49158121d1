// How a lower layer tells the run's log something (log/run_log.h): one
// call, one line, UTF-8. May be empty: then nobody listens.
#pragma once

#include <functional>
#include <string_view>

using LogLine = std::function<void(std::string_view text)>;
