// The current user's proxy settings through WinHTTP, which reads them the
// way Windows' own clients do: the static proxy and its exceptions, the
// configuration script and automatic detection.
#include <windows.h>
#include <winhttp.h>

#include "base/wide_text.h"
#include "base/win_handles.h"
#include "service/proxy_system.h"

namespace {

// winhttp.dll is no KnownDLL: linked, it would be looked for beside the
// installer first, in a Downloads folder where anyone may have left one.
// Loaded here from System32 only, with its own imports. Windows 7 without
// KB2533623 knows no such flag: there the load fails and transfers go direct.
struct WinHttp {
  WinHttp() {
    if (!module) return;
    find(readUserConfig, "WinHttpGetIEProxyConfigForCurrentUser");
    find(open, "WinHttpOpen");
    find(setTimeouts, "WinHttpSetTimeouts");
    find(askForUrl, "WinHttpGetProxyForUrl");
    find(close, "WinHttpCloseHandle");
  }

  template <typename Function>
  void find(Function& slot, const char* name) const {
    slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module.get(), name)));
  }

  // What WinHTTP loads by name for automatic detection and scripts, taken
  // from System32 before it (members are made in this order), so that no
  // copy elsewhere answers to those names: Wine's WinHTTP looks for them
  // past the process's restriction.
  ScopedModule detection{LoadLibraryExA("dhcpcsvc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  ScopedModule scripts{LoadLibraryExA("jsproxy.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  ScopedModule module{LoadLibraryExA("winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)};
  decltype(&WinHttpGetIEProxyConfigForCurrentUser) readUserConfig = nullptr;
  decltype(&WinHttpOpen) open = nullptr;
  decltype(&WinHttpSetTimeouts) setTimeouts = nullptr;
  decltype(&WinHttpGetProxyForUrl) askForUrl = nullptr;
  decltype(&WinHttpCloseHandle) close = nullptr;
};

// A WinHTTP handle, closed through the loaded module's WinHttpCloseHandle.
struct InternetHandle {
  HINTERNET handle = nullptr;
  decltype(&WinHttpCloseHandle) close = nullptr;
};
struct InternetTraits {
  using Handle = InternetHandle;
  static Handle invalid() noexcept { return {}; }
  static bool isValid(Handle handle) noexcept { return handle.handle != nullptr; }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { handle.close(handle.handle); });
  }
};
using ScopedInternet = Scoped<InternetTraits>;

// WinHTTP hands its texts out in GlobalAlloc'd memory: copied, then freed.
std::string takeText(LPWSTR text) {
  const ScopedGlobal owner(static_cast<HGLOBAL>(text));
  if (text == nullptr) return {};
  return fromWide(CP_UTF8, text, Unconvertible::kReplace);
}

std::wstring wide(const std::string& text) { return toWide(CP_UTF8, text, Unconvertible::kReplace); }

class WinHttpProxy final : public SystemProxy {
 public:
  WinHttpProxy() {
    if (api_.readUserConfig == nullptr) return;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    const bool read = api_.readUserConfig(&config) != FALSE;
    ProxySettings settings;
    settings.autoDetect = config.fAutoDetect != FALSE;
    settings.scriptAddress = takeText(config.lpszAutoConfigUrl);
    settings.proxy = takeText(config.lpszProxy);
    settings.bypass = takeText(config.lpszProxyBypass);
    if (read) settings_ = std::move(settings);
  }

  const ProxySettings& settings() const override { return settings_; }

  std::optional<ScriptAnswer> askScript(const std::string& url) override {
    if (api_.open == nullptr || api_.askForUrl == nullptr || api_.close == nullptr) return std::nullopt;
    if (!session_) {
      session_.reset({api_.open(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0),
                      api_.close});
      if (!session_) return std::nullopt;
      // Fetching the script must not hold the install up for long.
      if (api_.setTimeouts != nullptr) api_.setTimeouts(session_.get().handle, 5000, 5000, 10000, 10000);
    }
    // Asked apart, so that what answered is known: the script the user
    // named first, as WinHTTP would, then detection.
    if (!settings_.scriptAddress.empty() && !namedScriptMissing_) {
      const std::wstring scriptAddress = wide(settings_.scriptAddress);
      WINHTTP_AUTOPROXY_OPTIONS options{};
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = scriptAddress.c_str();
      // The server the user named, asking who we are, gets the user's logon,
      // unless anyone on the line could stand in for it.
      options.fAutoLogonIfChallenged = scriptMayHaveLogon(settings_.scriptAddress) ? TRUE : FALSE;
      if (std::optional<std::string> proxies = ask(url, options, namedScriptMissing_)) {
        return ScriptAnswer{std::move(*proxies), false};
      }
    }
    if (settings_.autoDetect && !detectionFailed_) {
      WINHTTP_AUTOPROXY_OPTIONS options{};
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      // Whoever answers detection on the network gets nothing of the user's.
      options.fAutoLogonIfChallenged = FALSE;
      if (std::optional<std::string> proxies = ask(url, options, detectionFailed_)) {
        return ScriptAnswer{std::move(*proxies), true};
      }
    }
    return std::nullopt;
  }

 private:
  // The proxy list a script answers for `url`; none when it could not be
  // asked. Detection and fetching are what take long: `gone` is set when
  // the script cannot be had, and it is not tried again this run.
  std::optional<std::string> ask(const std::string& url, WINHTTP_AUTOPROXY_OPTIONS& options, bool& gone) {
    const std::wstring address = wide(url);
    WINHTTP_PROXY_INFO info{};
    const bool answered = api_.askForUrl(session_.get().handle, address.c_str(), &options, &info) != FALSE;
    const DWORD error = GetLastError();
    std::string proxies = takeText(info.lpszProxy);
    takeText(info.lpszProxyBypass);
    if (!answered) {
      gone = gone || error == ERROR_WINHTTP_AUTODETECTION_FAILED || error == ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
      return std::nullopt;
    }
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxies.clear();
    return proxies;
  }

  WinHttp api_;              // outlives the session below
  ScopedInternet session_;   // opened by the first question to the script
  ProxySettings settings_;
  bool namedScriptMissing_ = false;
  bool detectionFailed_ = false;
};

}  // namespace

std::unique_ptr<SystemProxy> openSystemProxy() { return std::make_unique<WinHttpProxy>(); }
