// Which proxy a transfer goes through: the one the current user's Internet
// settings name for its address, as Windows decides it. The settings are
// read once per process, on the first transfer, and kept; a failed read
// means no proxy. libcurl's own reading of http_proxy, ALL_PROXY and
// NO_PROXY is never used: the elevated installer's environment is not the
// user's choice of proxy.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The current user's Internet settings, as the system keeps them.
struct ProxySettings {
  bool autoDetect = false;    // look for a configuration script on the network
  std::string scriptAddress;  // configuration script (PAC) to ask, when set
  std::string proxy;          // static: "host:port", or "http=host:port;https=host:port"
  std::string bypass;         // the static proxy's exceptions: "<local>;*.example.com"
};

class SystemProxy;

// One way to a server, as libcurl takes it: "http://host:port" (or
// "https://...") of a proxy, or empty for straight to the server.
using ProxyRoute = std::string;

// A configuration script's answer: its proxy list, and whether the script
// was one automatic detection found on the network rather than one the
// user's settings name.
struct ScriptAnswer {
  std::string proxies;
  bool detected = false;
};

// The routes for one transfer, in order, never empty; and whether a proxy
// among them may be given the signed-in user's own logon (NTLM, Negotiate)
// when it asks (see logonGoesTo).
struct ProxyRoutes {
  std::vector<ProxyRoute> routes;
  bool logon = false;
};

// The static proxy for addresses of `scheme` ("http", "https") from a
// settings list: the entry for that scheme, else the one without a scheme,
// else none (empty).
ProxyRoute staticProxyFor(std::string_view proxyList, std::string_view scheme);

// True when `url`'s host matches an entry of the bypass list: "<local>" (a
// name without a dot), or a host pattern with "*" wildcards, optionally with
// "scheme://" before it and ":port" after it. Case is ignored.
bool bypassesProxy(std::string_view url, std::string_view bypassList);

// The routes a proxy answer names for an address of `scheme`, in order:
// WinHTTP's list ("host:port;host:port", entries optionally "scheme=...")
// or a configuration script's ("PROXY a:1; HTTPS b:2; DIRECT"). SOCKS
// entries are left out, as WinHTTP does; an answer naming nothing usable
// means direct.
std::vector<ProxyRoute> readProxyAnswer(std::string_view answer, std::string_view scheme);

// The routes for `url` under `settings`: what the configuration script (or
// automatic detection) answered, when it did; otherwise the static proxy
// unless its bypass list names the address; otherwise direct. Never empty.
std::vector<ProxyRoute> chooseProxyRoutes(const ProxySettings& settings, std::string_view url,
                                          const std::optional<std::string>& scriptAnswer);

// Whether a configuration script at `scriptAddress` may be trusted with the
// user's logon, both when it is fetched and for the proxies it names: one
// that comes over https or from a file. One at an http address can be
// answered by anyone on the line, as automatic detection can.
bool scriptMayHaveLogon(std::string_view scriptAddress);

// Whether the proxies chosen under `settings` get the user's logon: a
// static one the settings name, or one a trusted script named (above);
// never one that automatic detection found, or an http script named.
bool logonGoesTo(const ProxySettings& settings, const std::optional<ScriptAnswer>& scriptAnswer);

// The current user's settings as this process reads them: once, on the
// first transfer, and kept (WinHTTP's script lookups are slow). Thread-safe.
class SystemProxySettings {
 public:
  // The one cache of the process.
  static SystemProxySettings& process();

  // The routes for a transfer to `url`.
  ProxyRoutes routesFor(const std::string& url);
  // How many times this process has read the settings.
  int lookups();

  // Tests: forget the settings read so far; the next transfer reads them
  // again, and the count starts over.
  void forgetForTesting();

 private:
  SystemProxySettings();
  ~SystemProxySettings();

  std::mutex mutex_;
  std::unique_ptr<SystemProxy> system_;  // made by the first transfer
  int lookups_ = 0;
};

// SystemProxySettings::process().routesFor(url).
ProxyRoutes proxyRoutesFor(const std::string& url);
