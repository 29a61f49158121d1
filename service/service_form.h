// The exchange with the release and telemetry services: a form POST whose
// answer is judged by the code field cut out of the body text.
#pragma once

#include <string>
#include <string_view>

#include "base/log_line.h"
#include "base/result.h"

// The characters between the first `start` in `text` and the first `end`
// after it; empty when either is missing. Byte-exact, nothing trimmed or
// unescaped; the text ends at its first zero byte.
std::string extractBetween(std::string_view text, std::string_view start, std::string_view end);

// True when the answer's code (between `{"code":` and the next comma) is
// exactly "0".
bool isAcceptedAnswer(std::string_view answer);

// `value` as a form value (application/x-www-form-urlencoded): letters,
// digits and "-._~" stay, a blank becomes "+", every other byte "%XX". A
// value so written can neither add a field ("&", "=") nor change another
// one's meaning ("+", "%").
std::string formValue(std::string_view value);

struct ServiceAnswer {
  std::string text;        // the collected body; empty when nothing arrived
  bool accepted = false;   // isAcceptedAnswer(text)
  int transferResult = 0;  // libcurl's code; 0 when the exchange completed
};

// POSTs `body` as a form to `address` with a 10-second limit. A failed
// transfer leaves an empty or partial answer, which is not accepted.
// `log` is told of each attempt (http.h: transferLine).
ServiceAnswer postServiceForm(const std::string& address, const std::string& body, const LogLine& log = {});

// Success for an accepted answer; kTransferFailed (libcurl's code and text)
// when the exchange did not complete; kServiceRefused, with the answer as
// its text (networkText: it goes to the log), for any other.
Result serviceResult(const ServiceAnswer& answer);
