// The current user's Internet settings, written into the registry as the
// system's settings dialog writes them, decide which transfers of the
// installer go through the proxy; they are read once per run.
#include <windows.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/win_handles.h"
#include "service/download_to_file.h"
#include "service/http.h"
#include "service/proxy.h"
#include "service/telemetry.h"
#include "service/version_check.h"
#include "tests/support/scratch.h"
#include "tests/support/standin_client.h"
#include "tests/support/standin_proxy.h"
#include "tests/support/wine.h"

namespace {

namespace proxy = standin::proxy;

constexpr char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kConnections[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The flags of the connection settings.
constexpr uint32_t kDirect = 1, kProxy = 2, kScript = 4;

// RegCreateKeyExA opens the key or creates it when it is missing, so a profile without a
// Connections key works too. A failure is recorded without ending the test.
ScopedKey openKey(const char* path) {
  ScopedKey key;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, key.receive(), nullptr),
            ERROR_SUCCESS)
      << path;
  return key;
}

// The length written is the string's own, so zero bytes inside a binary value are kept.
void setValue(const char* path, const char* name, DWORD type, const std::string& data) {
  const ScopedKey key = openKey(path);
  EXPECT_EQ(RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS)
      << name;
}

// The result is dropped because the value may already be absent, which is just the state wanted.
void removeValue(const char* path, const char* name) {
  const ScopedKey key = openKey(path);
  RegDeleteValueA(key.get(), name);
}

// One registry value as a test found it, put back (or removed) at the end.
class SavedValue {
 public:
  // The two pointers are kept, not the text, so path and name must outlive the object; the fixture
  // passes constants and literals.
  SavedValue(const char* path, const char* name) : path_(path), name_(name) {
    const ScopedKey key = openKey(path);
    DWORD type = 0, size = 0;
    // With no buffer this asks for the size alone. If the value does not exist, data_ stays
    // without a value, and the destructor takes that as the order to remove it.
    if (RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    std::string data(size, '\0');
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      // The second query sets size to the bytes it really stored, so the buffer is cut to match.
      data.resize(size);
      type_ = type;
      data_ = std::move(data);
    }
  }
  // A value that was present but empty is written back as empty, since data_ then holds an empty
  // string and still tests true.
  ~SavedValue() {
    if (data_) {
      setValue(path_, name_, type_, *data_);
    } else {
      removeValue(path_, name_);
    }
  }
  // A copy would restore the same value a second time, perhaps over a later write.
  SavedValue(const SavedValue&) = delete;
  SavedValue& operator=(const SavedValue&) = delete;

 private:
  const char* path_;
  const char* name_;
  DWORD type_ = 0;
  std::optional<std::string> data_;
};

// Lowest byte first, as the registry stores a REG_DWORD: dword(0x46) is 46 00 00 00.
std::string dword(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// What the settings dialog saves: the connection settings (all that WinHTTP
// reads) and the older single values beside them.
void writeInternetSettings(uint32_t flags, const std::string& proxyList, const std::string& bypass = "",
                           const std::string& script = "") {
  static uint32_t saves = 0x20;
  // A string goes in as its length and then its characters, with no terminator: "<local>" is 07 00
  // 00 00 and seven bytes, an empty string just four zero bytes.
  const auto text = [](const std::string& t) { return dword(static_cast<uint32_t>(t.size())) + t; };
  const std::string connection =
      dword(0x46) + dword(++saves) + dword(flags) + text(proxyList) + text(bypass) + text(script) + std::string(32, '\0');
  setValue(kConnections, "DefaultConnectionSettings", REG_BINARY, connection);
  setValue(kConnections, "SavedLegacySettings", REG_BINARY, connection);
  // Only the static proxy's flag counts here: kScript | kProxy is 6 and gives 1, kScript alone is
  // 4 and gives 0.
  setValue(kInternetSettings, "ProxyEnable", REG_DWORD, dword((flags & kProxy) != 0 ? 1 : 0));
  setValue(kInternetSettings, "ProxyServer", REG_SZ, proxyList);
  setValue(kInternetSettings, "ProxyOverride", REG_SZ, bypass);
  if ((flags & kScript) != 0) {
    setValue(kInternetSettings, "AutoConfigURL", REG_SZ, script);
  } else {
    // Without this, the script address of an earlier case would stay behind in a case that has
    // none.
    removeValue(kInternetSettings, "AutoConfigURL");
  }
}

std::string hostAndPort(const std::string& url) {
  const size_t start = url.find("://") + 3;
  return url.substr(start, url.find('/', start) - start);
}

class SystemProxySettings : public standin::Test {
 protected:
  void SetUp() override {
    standin::Test::SetUp();
    proxy::reset();
    ::SystemProxySettings::process().forgetForTesting();
  }
  void TearDown() override { ::SystemProxySettings::process().forgetForTesting(); }

  // The version check, the start report and a download, as one run makes
  // them; which went through the proxy.
  struct Run {
    bool versionCheckProxied = false;
    int tunnels = 0;  // the report's and the download's
  };
  Run runTransfers() {
    std::string address, version;
    EXPECT_TRUE(checkVersion(address, version).ok());
    EXPECT_TRUE(reportInstallStart("win").ok());
    const size_t size = 1024 * 1024 + 3;
    testing::internal::CaptureStderr();
    const Result downloaded = downloadToFile(standin::httpsUrl("/blob/" + std::to_string(size)), target);
    EXPECT_TRUE(downloaded.ok()) << downloaded.text;
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(readFile(target) == standin::blob(size)) << "downloaded bytes differ";

    Run run;
    const std::string versionUrl = standin::httpUrl("/getversion");
    for (const auto& r : proxy::requests()) {
      if (r.method == "POST" && r.line == "POST " + versionUrl + " HTTP/1.1") run.versionCheckProxied = true;
      if (r.method == "CONNECT" && r.target == hostAndPort(standin::httpsUrl("/")) && r.tls == "1") {
        ++run.tunnels;
      }
    }
    return run;
  }

  // These members are built before SetUp and destroyed after TearDown, so they read the values
  // before a test writes them. A value added to writeInternetSettings needs a member here too.
  SavedValue savedConnection{kConnections, "DefaultConnectionSettings"};
  SavedValue savedLegacy{kConnections, "SavedLegacySettings"};
  SavedValue savedEnable{kInternetSettings, "ProxyEnable"};
  SavedValue savedServer{kInternetSettings, "ProxyServer"};
  SavedValue savedOverride{kInternetSettings, "ProxyOverride"};
  SavedValue savedScript{kInternetSettings, "AutoConfigURL"};
  ScratchFolder scratch;
  // Uses scratch, which must therefore stay declared above it.
  std::string target = scratch.file("package.zip");
};

TEST_F(SystemProxySettings, DecideWhichTransfersGoThroughTheProxy) {
  const std::string proxyAddress = proxy::hostAndPort();
  const std::string versionHost = hostAndPort(standin::httpUrl("/"));
  const std::string plainOnly =
      "function FindProxyForURL(url, host) {\n"
      "  if (url.substring(0, 5) == \"http:\") return \"PROXY " + proxyAddress + "\";\n"
      "  return \"DIRECT\";\n"
      "}\n";
  const std::string unreachableScript = "http://" + proxy::deadHostAndPort() + "/proxy.pac";
  const struct {
    const char* name;
    uint32_t flags;
    std::string proxyList, bypass, script;
    bool versionCheckProxied;
    int tunnels;
  } cases[] = {
      {"static proxy", kProxy, proxyAddress, "", "", true, 2},
      {"bypass names the release service", kProxy, proxyAddress, "*.example.com;" + versionHost, "", false, 2},
      {"bypass of local names", kProxy, proxyAddress, "<local>", "", false, 0},
      {"proxy for http only", kProxy, "http=" + proxyAddress, "", "", true, 0},
      {"script: the proxy for http, direct for https", kScript, "", "", "<script>", true, 0},
      {"script out of reach, static proxy stands", kScript | kProxy, proxyAddress, "", unreachableScript, true, 2},
      {"direct", kDirect, "", "", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin::reset();
    proxy::reset();
    const std::string script = c.script == "<script>" ? proxy::setScript(plainOnly) : c.script;
    writeInternetSettings(c.flags, c.proxyList, c.bypass, script);
    ::SystemProxySettings::process().forgetForTesting();

    const Run run = runTransfers();
    EXPECT_EQ(run.versionCheckProxied, c.versionCheckProxied);
    EXPECT_EQ(run.tunnels, c.tunnels);
    EXPECT_EQ(proxy::requests().size(), (c.versionCheckProxied ? 1u : 0u) + c.tunnels)
        << "the proxy was asked for something else";
    EXPECT_EQ(standin::count(), 3);
    EXPECT_EQ(::SystemProxySettings::process().lookups(), 1) << "the settings are read once per run";
  }
}

TEST_F(SystemProxySettings, ScriptNamingADeadProxyFirstFallsToTheNext) {
  if (runningUnderWine()) {
    GTEST_SKIP() << "Wine's WinHttpGetProxyForUrl keeps only the first proxy of a script's answer";
  }
  const std::string url = proxy::setScript("function FindProxyForURL(url, host) {\n  return \"PROXY " +
                                           proxy::deadHostAndPort() + "; PROXY " + proxy::hostAndPort() +
                                           "\";\n}\n");
  // No reset is needed after this write: SetUp made one and no transfer has run since.
  writeInternetSettings(kScript, "", "", url);
  std::string address, version;
  EXPECT_TRUE(checkVersion(address, version).ok());
  ASSERT_EQ(proxy::requests().size(), 1u);
  EXPECT_EQ(proxy::requests().front().method, "POST");
  EXPECT_EQ(standin::count(), 1);
}

// Refused or cut off by the proxy, a transfer fails as any other does, with
// libcurl's text, and nothing waits for long.
TEST_F(SystemProxySettings, ProxyThatRefusesFailsTheTransfers) {
  writeInternetSettings(kProxy, proxy::hostAndPort());
  for (const char* mode : {"refuse", "reset"}) {
    SCOPED_TRACE(mode);
    standin::reset();
    proxy::reset();
    proxy::setMode(std::string("mode=") + mode);
    ::SystemProxySettings::process().forgetForTesting();

    std::string address = "untouched", version;
    EXPECT_FALSE(checkVersion(address, version).ok());
    EXPECT_EQ(address, "untouched");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(reportInstallStart("win").ok());
    const std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    const Result downloaded = downloadToFile(standin::httpsUrl("/blob/1000"), target);
    const std::string error = downloaded.text;
    EXPECT_FALSE(downloaded.ok());
    const std::string diagnostics = testing::internal::GetCapturedStderr();

    EXPECT_EQ(diagnostics, "curl_easy_perform() failed: " + error + "\n");
    bool libcurlsText = false;
    for (int code = 1; code < CURL_LAST; ++code) {
      libcurlsText = libcurlsText || error == curl_easy_strerror(static_cast<CURLcode>(code));
    }
    EXPECT_TRUE(libcurlsText) << error;
    EXPECT_EQ(printed, "curl_wasy_perform error = " + error);
    EXPECT_EQ(standin::count(), 0);
    EXPECT_EQ(proxy::requests().size(), 3u);
  }
}

}  // namespace
