// The version check: asks the release service for the current package
// address and product version.
#pragma once

#include <string>
#include <string_view>

#include "base/log_line.h"
#include "base/result.h"

// True when `address` is "https://" + `host` + "/..." (scheme and host
// compared without regard to case).
bool isOnDownloadHost(std::string_view address, std::string_view host);

// True when `address` is on one of `hosts` (isOnDownloadHost; ";" between
// hosts, empty ones skipped). The only package addresses we accept, and the
// only places a package's download is redirected to.
bool isOnPackageHost(std::string_view address, std::string_view hosts);

// The built-in package hosts: the download host, then the mirrors.
std::string packageHosts();

// The longest version the installer takes: its registration is read back
// into a buffer of 32 bytes.
inline constexpr size_t kMaxVersionLength = 31;

// True when `version` is digits and dots only, at most kMaxVersionLength
// characters, and not empty.
bool isProductVersion(std::string_view version);

// Reads an accepted answer: `address` becomes its package address if that is
// on one of `hosts` over https (isOnPackageHost), else empty; `version` becomes its version, empty when
// missing. Values are taken verbatim up to the next double quote. False,
// with both texts untouched, when the answer names a version that is none
// (isProductVersion): such an answer is no answer.
bool readVersionAnswer(std::string_view answer, std::string_view hosts, std::string& address,
                       std::string& version);

// POSTs the form, with `language` (the run's tag: "en", "zh-CN", ...) in
// its "en" field, to http://<versionCheckHost>/getversion. Succeeds
// when the service accepted it with a version that is one (or none at all),
// having replaced both texts as readVersionAnswer says. Otherwise
// (service_form.h: serviceResult; kServiceRefused for a version that is
// none) leaves both untouched. `log` is told of each attempt.
Result checkVersion(std::string& address, std::string& version, const LogLine& log = {},
                    std::string_view language = "en");
