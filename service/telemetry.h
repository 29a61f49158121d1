// Install reports to the telemetry service: one when an installation starts,
// one with its outcome. Both are best effort: the caller ignores the result
// and nothing is retried.
#pragma once

#include <string>
#include <string_view>

#include "base/log_line.h"
#include "base/result.h"

// Every value is form-encoded (service_form.h: formValue), so that no text
// can add a field or alter another; the service decodes what it always got.
//
// POSTs "soft=korvane&system=<system>&lang=<language>" to
// https://<telemetryHost>/install_start, `language` being the run's tag
// ("en", "zh-CN", ...). Succeeds when the service answered with code 0;
// otherwise as service_form.h's serviceResult says (no answer, a time-out
// after 10 s, another code). `log` is told of each attempt.
Result reportInstallStart(const std::string& system, const LogLine& log = {}, std::string_view language = "en");

// POSTs "soft=korvane&status=<status>&tm=<seconds>&system=<system>
// &error=<result>&lang=<language>" to https://<telemetryHost>/install_end. A
// result too long for a body of 1023 characters is cut, never inside an
// escape, and the last field stays. Succeeds when accepted, as
// reportInstallStart.
Result reportInstallEnd(int status, const std::string& result, int elapsedSeconds, const std::string& system,
                        const LogLine& log = {}, std::string_view language = "en");
