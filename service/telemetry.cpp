#include "service/telemetry.h"

#include <string_view>

#include "base/settings.h"
#include "service/service_form.h"
#include "service/service_texts.h"

namespace {

// What the service has always been sent at most.
constexpr size_t kBodyLimit = 1023;

Result post(const char* path, const std::string& body, const LogLine& log) {
  const std::string address = std::string("https://") + settings::telemetryHost + path;
  return serviceResult(postServiceForm(address, body, log));
}

}  // namespace

Result reportInstallStart(const std::string& system, const LogLine& log, std::string_view language) {
  return post("/install_start",
              std::string(kReportFirstField) + "&system=" + formValue(system) + kReportLanguageField + formValue(language),
              log);
}

Result reportInstallEnd(int status, const std::string& result, int elapsedSeconds, const std::string& system,
                        const LogLine& log, std::string_view language) {
  const std::string lastField = kReportLanguageField + formValue(language);
  std::string body = std::string(kReportFirstField) + "&status=" + std::to_string(status) + "&tm=" + std::to_string(elapsedSeconds) +
                     "&system=" + formValue(system) + "&error=";
  // A runaway result text shortens the report instead of failing it; the cut
  // never splits an escape, which the service would decode into another byte.
  for (const char c : result) {
    const std::string piece = formValue(std::string_view(&c, 1));
    if (body.size() + piece.size() + lastField.size() > kBodyLimit) break;
    body += piece;
  }
  body += lastField;
  return post("/install_end", body, log);
}
