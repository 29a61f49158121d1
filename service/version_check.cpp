#include "service/version_check.h"

#include <cstdio>

#include "base/ascii.h"
#include "base/formatted.h"
#include "base/setting_list.h"
#include "base/settings.h"
#include "service/service_form.h"
#include "service/service_texts.h"

bool isOnDownloadHost(std::string_view address, std::string_view host) {
  constexpr std::string_view scheme = "https://";
  // For a host of 10 characters this is 8 + 10 = 18: address[18] must be the slash, and the size
  // test ahead of it keeps that index inside the text.
  const size_t prefix = scheme.size() + host.size();
  // The "/" after the host keeps "host.evil.example" and "host@evil" out.
  return address.size() > prefix && equalsIgnoreCase(address.substr(0, scheme.size()), scheme) &&
         equalsIgnoreCase(address.substr(scheme.size(), host.size()), host) && address[prefix] == '/';
}

bool isOnPackageHost(std::string_view address, std::string_view hosts) {
  for (const std::string_view host : settingItems(hosts)) {
    if (isOnDownloadHost(address, host)) return true;
  }
  return false;
}

std::string packageHosts() { return std::string(settings::downloadHost) + ";" + settings::mirrorHosts; }

bool isProductVersion(std::string_view version) {
  if (version.empty() || version.size() > kMaxVersionLength) return false;
  for (const char c : version) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

bool readVersionAnswer(std::string_view answer, std::string_view hosts, std::string& address,
                       std::string& version) {
  // Written into the registration as it stands; a missing one stays empty.
  std::string newVersion = extractBetween(answer, "\"newver\":\"", "\"");
  if (!newVersion.empty() && !isProductVersion(newVersion)) return false;
  std::string candidate = extractBetween(answer, "\"durl\":\"", "\"");
  address = isOnPackageHost(candidate, hosts) ? std::move(candidate) : std::string();
  version = std::move(newVersion);
  return true;
}

Result checkVersion(std::string& address, std::string& version, const LogLine& log, std::string_view language) {
  char body[256] = {};
  formatInto(body, sizeof body, kVersionCheckFormat, formValue(language).c_str(), "0.0.0");
  const ServiceAnswer answer =
      postServiceForm(std::string("http://") + settings::versionCheckHost + "/getversion", body, log);
  if (answer.accepted && !readVersionAnswer(answer.text, packageHosts(), address, version)) {
    if (log) log("version answer refused: its version is none");
    return Result::failure(ErrorCode::kServiceRefused, networkText(answer.text));
  }
  return serviceResult(answer);
}
