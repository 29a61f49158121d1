// The platform's side of the proxy decision (service/proxy.h):
// proxy_win.cpp asks WinHTTP; elsewhere there are no settings.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "service/proxy.h"

class SystemProxy {
 public:
  virtual ~SystemProxy() = default;

  // The settings read when this was made; all empty when they could not be.
  virtual const ProxySettings& settings() const = 0;

  // What the configuration script the settings name answers for `url`, or
  // else the one automatic detection finds (`detected`): a proxy list,
  // empty for direct. None when no script could be found, fetched or run.
  virtual std::optional<ScriptAnswer> askScript(const std::string& url) = 0;
};

// Reads the current user's settings.
std::unique_ptr<SystemProxy> openSystemProxy();
