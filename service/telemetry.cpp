#include "service/telemetry.h"

#include <cstdio>

#include "base/settings.h"
#include "service/service_form.h"

namespace {

int post(const char* path, const char* body) {
  const std::string address = std::string("https://") + settings::telemetryHost + path;
  return postServiceForm(address, body).accepted ? 0 : 1;
}

}  // namespace

int reportInstallStart(const std::string& system) {
  char body[256] = {};
  std::snprintf(body, sizeof body, "soft=korvane&system=%s&lang=en", system.c_str());
  return post("/install_start", body);
}

int reportInstallEnd(int status, const std::string& result, int elapsedSeconds,
                     const std::string& system) {
  // snprintf cuts what does not fit: a runaway result text shortens the
  // report instead of failing it.
  char body[1024] = {};
  std::snprintf(body, sizeof body, "soft=korvane&status=%d&tm=%d&system=%s&error=%s&lang=en", status,
                elapsedSeconds, system.c_str(), result.c_str());
  return post("/install_end", body);
}
