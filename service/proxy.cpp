#include "service/proxy.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "base/ascii.h"
#include "service/proxy_system.h"

namespace {

constexpr std::string_view kSpaces = " \t\r\n";

std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// The non-empty pieces of `text` between any of `separators`, trimmed.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find_first_of(separators, at), text.size());
    const std::string_view piece = trim(text.substr(at, end - at));
    if (!piece.empty()) pieces.push_back(piece);
    at = end + 1;
  }
  return pieces;
}

// Where a ":port" starts in "host:port" or "[v6]:port"; npos when there is
// none.
size_t portColon(std::string_view hostAndPort) {
  const size_t colon = hostAndPort.rfind(':');
  const size_t bracket = hostAndPort.rfind(']');
  if (colon == std::string_view::npos) return colon;
  return bracket == std::string_view::npos || colon > bracket ? colon : std::string_view::npos;
}

struct Address {
  std::string scheme;  // lower case
  std::string host;    // lower case, brackets of an IPv6 literal kept
  std::string port;    // as written, else the scheme's own
};

Address splitAddress(std::string_view url) {
  Address address;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return address;
  address.scheme = toLowerAscii(url.substr(0, schemeEnd));
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  const size_t colon = portColon(authority);
  if (colon != std::string_view::npos) {
    address.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  }
  address.host = toLowerAscii(authority);
  if (address.port.empty()) address.port = address.scheme == "https" ? "443" : "80";
  return address;
}

// "host[:port]", "scheme://host[:port][/]" as libcurl's proxy address, or
// empty when it is not an HTTP(S) proxy. libcurl's default proxy port is
// 1080; Windows' is the scheme's own.
ProxyRoute proxyRoute(std::string_view entry, std::string scheme) {
  const size_t schemeEnd = entry.find("://");
  if (schemeEnd != std::string_view::npos) {
    scheme = toLowerAscii(entry.substr(0, schemeEnd));
    entry.remove_prefix(schemeEnd + 3);
  }
  entry = entry.substr(0, entry.find('/'));
  if (entry.empty() || (scheme != "http" && scheme != "https")) return {};
  ProxyRoute route = scheme + "://" + std::string(entry);
  if (portColon(entry) == std::string_view::npos) route += scheme == "https" ? ":443" : ":80";
  return route;
}

// Glob match with "*" for any run of characters; both sides lower case.
bool matchesPattern(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool bypassEntryMatches(const std::string& entry, const Address& address) {
  if (entry == "<local>") {
    return address.host.find_first_of(".:") == std::string::npos;
  }
  std::string_view pattern = entry;
  const size_t schemeEnd = pattern.find("://");
  if (schemeEnd != std::string_view::npos) {
    if (pattern.substr(0, schemeEnd) != address.scheme) return false;
    pattern.remove_prefix(schemeEnd + 3);
  }
  const size_t colon = portColon(pattern);
  if (colon != std::string_view::npos) {
    const std::string_view port = pattern.substr(colon + 1);
    if (port != "*" && port != address.port) return false;
    pattern = pattern.substr(0, colon);
  }
  if (pattern.empty()) return false;
  // ".example.com" stands for "*.example.com".
  std::string host(pattern);
  if (host[0] == '.') host.insert(0, "*");
  return matchesPattern(address.host, host);
}

}  // namespace

ProxyRoute staticProxyFor(std::string_view proxyList, std::string_view scheme) {
  std::string_view general, specific;
  for (const std::string_view entry : split(proxyList, ";")) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (general.empty()) general = entry;
    } else if (specific.empty() && equalsIgnoreCase(trim(entry.substr(0, equals)), scheme)) {
      specific = trim(entry.substr(equals + 1));
    }
  }
  return proxyRoute(!specific.empty() ? specific : general, "http");
}

bool bypassesProxy(std::string_view url, std::string_view bypassList) {
  const Address address = splitAddress(url);
  if (address.host.empty()) return false;
  for (const std::string_view entry : split(bypassList, ";, \t\r\n")) {
    if (bypassEntryMatches(toLowerAscii(entry), address)) return true;
  }
  return false;
}

std::vector<ProxyRoute> readProxyAnswer(std::string_view answer, std::string_view scheme) {
  std::vector<ProxyRoute> routes;
  auto add = [&routes](ProxyRoute route) {
    if (!route.empty()) routes.push_back(std::move(route));
  };
  for (const std::string_view piece : split(answer, ";")) {
    const size_t space = piece.find_first_of(kSpaces);
    const std::string keyword = toLowerAscii(piece.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? "" : trim(piece.substr(space));
    if (keyword == "direct") {
      routes.emplace_back();
    } else if (keyword == "proxy" || keyword == "http") {
      add(proxyRoute(rest, "http"));
    } else if (keyword == "https") {
      add(proxyRoute(rest, "https"));
    } else if (keyword.rfind("socks", 0) == 0) {
      // WinHTTP speaks no SOCKS either.
    } else {
      for (std::string_view entry : split(piece, kSpaces)) {
        const size_t equals = entry.find('=');
        if (equals != std::string_view::npos) {
          if (!equalsIgnoreCase(entry.substr(0, equals), scheme)) continue;
          entry.remove_prefix(equals + 1);
        }
        add(proxyRoute(entry, "http"));
      }
    }
  }
  if (routes.empty()) routes.emplace_back();
  return routes;
}

std::vector<ProxyRoute> chooseProxyRoutes(const ProxySettings& settings, std::string_view url,
                                          const std::optional<std::string>& scriptAnswer) {
  const Address address = splitAddress(url);
  if (scriptAnswer) return readProxyAnswer(*scriptAnswer, address.scheme);
  ProxyRoute proxy = staticProxyFor(settings.proxy, address.scheme);
  if (proxy.empty() || bypassesProxy(url, settings.bypass)) return {ProxyRoute()};
  return {std::move(proxy)};
}

SystemProxySettings::SystemProxySettings() = default;
SystemProxySettings::~SystemProxySettings() = default;

SystemProxySettings& SystemProxySettings::process() {
  static SystemProxySettings settings;
  return settings;
}

ProxyRoutes SystemProxySettings::routesFor(const std::string& url) {
  // One transfer at a time decides; a script is fetched once, not raced for.
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!system_) {
    system_ = openSystemProxy();
    ++lookups_;
  }
  const ProxySettings& settings = system_->settings();
  std::optional<ScriptAnswer> answer;
  if (settings.autoDetect || !settings.scriptAddress.empty()) answer = system_->askScript(url);
  const std::optional<std::string> proxies = answer ? std::optional<std::string>(answer->proxies) : std::nullopt;
  return {chooseProxyRoutes(settings, url, proxies), logonGoesTo(settings, answer)};
}

int SystemProxySettings::lookups() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lookups_;
}

void SystemProxySettings::forgetForTesting() {
  const std::lock_guard<std::mutex> lock(mutex_);
  system_.reset();
  lookups_ = 0;
}

ProxyRoutes proxyRoutesFor(const std::string& url) { return SystemProxySettings::process().routesFor(url); }

bool scriptMayHaveLogon(std::string_view scriptAddress) {
  const size_t schemeEnd = scriptAddress.find(':');
  if (schemeEnd == std::string_view::npos) return false;
  const std::string scheme = toLowerAscii(scriptAddress.substr(0, schemeEnd));
  return scheme == "https" || scheme == "file";
}

bool logonGoesTo(const ProxySettings& settings, const std::optional<ScriptAnswer>& scriptAnswer) {
  if (!scriptAnswer) return true;
  return !scriptAnswer->detected && scriptMayHaveLogon(settings.scriptAddress);
}

