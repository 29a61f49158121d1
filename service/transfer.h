// What every transfer of this folder sets up alike: the easy handle, the
// address, TLS, the proxy route, and the line the log is told. For
// http.cpp's requests and download.cpp's downloads only.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "base/log_line.h"
#include "base/scoped.h"
#include "service/proxy.h"

using ScopedCurl = Scoped<PointerTraits<CURL, curl_easy_cleanup>>;
using ScopedHeaderList = Scoped<PointerTraits<curl_slist, curl_slist_free_all>>;

// A new easy handle; null when libcurl cannot be set up.
CURL* newEasyHandle();

// The address, redirects (followed), TLS verified against `caBundle` (empty:
// the built-in test CA, if any), and the route; its proxy gets the user's
// logon when it asks only with `logon` (proxy.h: ProxyRoutes).
void setUpTransfer(CURL* h, const std::string& url, const std::string& caBundle, const ProxyRoute& route,
                   bool logon);
// Another route for the same transfer.
void applyRoute(CURL* h, const std::string& url, const ProxyRoute& route, bool logon);

// Where a redirect's Location `location` leads from `from`, as an absolute
// address (a relative one resolved as libcurl would); empty when it leads
// nowhere libcurl could go.
std::string redirectTarget(const char* from, std::string_view location);

// Tells `log` (when set) of the attempt just made, with `more` after the
// transfer's line.
void logAttempt(const LogLine* log, CURL* h, const char* method, const std::string& url, const ProxyRoute& route,
                CURLcode result, const std::string& more = {});
