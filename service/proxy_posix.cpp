// The native build has no system proxy settings: every transfer goes
// straight to its server.
#include "service/proxy_system.h"

namespace {

class NoSystemProxy final : public SystemProxy {
 public:
  const ProxySettings& settings() const override { return settings_; }
  std::optional<ScriptAnswer> askScript(const std::string&) override { return std::nullopt; }

 private:
  ProxySettings settings_;
};

}  // namespace

std::unique_ptr<SystemProxy> openSystemProxy() { return std::make_unique<NoSystemProxy>(); }
