// The proxy decision from the settings' texts alone: the static list, the
// bypass list, a script's answer, and which of them wins.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/proxy.h"

namespace {

using Routes = std::vector<ProxyRoute>;

TEST(StaticProxyFor, PicksTheEntryForTheScheme) {
  const struct {
    const char* list;
    const char* scheme;
    const char* expected;
  } cases[] = {
      {"proxy:8080", "http", "http://proxy:8080"},
      {"proxy:8080", "https", "http://proxy:8080"},  // one proxy for every scheme
      {"http=a:1;https=b:2", "http", "http://a:1"},
      {"http=a:1;https=b:2", "https", "http://b:2"},
      {" HTTP = a:1 ; HTTPS=b:2 ", "https", "http://b:2"},
      {"http=a:1", "https", ""},                     // none for the scheme: direct
      {"a:1;https=b:2", "https", "http://b:2"},      // the scheme's own entry wins
      {"a:1;https=b:2", "http", "http://a:1"},
      {"socks=s:1080", "http", ""},
      {"proxy", "http", "http://proxy:80"},           // Windows' default port, not libcurl's 1080
      {"http=http://a:1/", "http", "http://a:1"},
      {"https://secure:8443", "http", "https://secure:8443"},
      {"secure-only.example", "https", "http://secure-only.example:80"},
      {"[::1]:3128", "http", "http://[::1]:3128"},
      {"[::1]", "http", "http://[::1]:80"},
      {"", "http", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(staticProxyFor(c.list, c.scheme), c.expected) << c.list << " for " << c.scheme;
  }
}

TEST(BypassesProxy, MatchesHostsAsTheSettingsWriteThem) {
  const struct {
    const char* url;
    const char* list;
    bool expected;
  } cases[] = {
      {"http://intranet/x", "<local>", true},  // no dot: a local name
      {"http://intranet:8080/x", "<LOCAL>", true},
      {"http://www.example.com/", "<local>", false},
      {"http://10.1.2.3/", "<local>", false},
      {"http://[::1]/", "<local>", false},
      {"https://dl.example.com/p.zip", "*.example.com", true},
      {"https://DL.Example.COM/p.zip", "*.EXAMPLE.com", true},
      {"https://example.com/p.zip", "*.example.com", false},
      {"https://dl.example.com/", ".example.com", true},
      {"http://inside.evil.com/", "inside", false},  // no wildcard: the whole name
      {"http://evil.com/inside", "inside", false},   // the host, not the path
      {"http://evil.com/?x=@inside", "inside", false},
      {"http://user@inside/", "inside", true},
      {"http://10.1.2.3/", "10.*", true},
      {"http://110.1.2.3/", "10.*", false},
      {"http://aXbXbc/", "a*bc", true},  // the star gives back what it took
      {"http://aXbXbd/", "a*bc", false},
      {"http://localhost:51080/getversion", "localhost:51080", true},
      {"https://localhost:51443/install_start", "localhost:51080", false},
      {"https://host/", "host:443", true},  // the scheme's default port
      {"https://host:8443/", "host:*", true},
      {"http://host/", "https://host", false},
      {"https://host/", "https://host", true},
      {"http://b.example/", "a.example; b.example, c.example", true},
      {"http://c.example/", "a.example\tb.example c.example", true},
      {"http://anything.example/", "*", true},
      {"http://host/", "", false},
      {"http://host/", ";;", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bypassesProxy(c.url, c.list), c.expected) << c.url << " against " << c.list;
  }
}

TEST(ReadProxyAnswer, ListsTheRoutesInOrder) {
  const struct {
    const char* answer;
    const char* scheme;
    Routes expected;
  } cases[] = {
      {"PROXY a:1; PROXY b:2; DIRECT", "http", {"http://a:1", "http://b:2", ""}},
      {"proxy a:1;direct", "http", {"http://a:1", ""}},
      {"DIRECT", "http", {""}},
      {"", "http", {""}},
      {" ; ;", "http", {""}},
      {"a:1;b:2", "https", {"http://a:1", "http://b:2"}},  // WinHTTP's own list
      {"a:1 b:2", "http", {"http://a:1", "http://b:2"}},
      {"http=a:1;https=b:2", "https", {"http://b:2"}},
      {"HTTPS secure:8443; PROXY plain", "http", {"https://secure:8443", "http://plain:80"}},
      {"SOCKS s:1; PROXY a:1", "http", {"http://a:1"}},  // no SOCKS, as WinHTTP
      {"SOCKS5 s:1", "http", {""}},
      {"PROXY", "http", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readProxyAnswer(c.answer, c.scheme), c.expected) << c.answer;
  }
}

TEST(ChooseProxyRoutes, ScriptThenStaticProxyThenDirect) {
  ProxySettings none;
  ProxySettings fixed;
  fixed.proxy = "http=p:1";
  fixed.bypass = "*.inside.example;<local>";
  const std::optional<std::string> noAnswer;
  const struct {
    const char* name;
    const ProxySettings& settings;
    const char* url;
    std::optional<std::string> scriptAnswer;
    Routes expected;
  } cases[] = {
      {"no settings", none, "http://h.example/", noAnswer, {""}},
      {"static", fixed, "http://h.example/", noAnswer, {"http://p:1"}},
      {"static, other scheme", fixed, "https://h.example/", noAnswer, {""}},
      {"static, bypassed", fixed, "http://a.inside.example/", noAnswer, {""}},
      {"static, local name", fixed, "http://intranet/", noAnswer, {""}},
      {"script over static", fixed, "http://h.example/", "PROXY s:1; DIRECT", {"http://s:1", ""}},
      {"script says direct", fixed, "http://h.example/", "", {""}},
      {"script over bypass", fixed, "http://intranet/", "PROXY s:1", {"http://s:1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseProxyRoutes(c.settings, c.url, c.scriptAnswer), c.expected) << c.name;
  }
}

// Who is given the user's logon: the proxies the user's own settings name,
// and those of a script nobody on the line can stand in for.
TEST(LogonGoesTo, OnlyWhatTheSettingsNameOverALineNobodyCanAnswerFor) {
  const auto script = [](const char* address) {
    ProxySettings settings;
    settings.scriptAddress = address;
    return settings;
  };
  ProxySettings fixed;
  fixed.proxy = "p:1";
  const ScriptAnswer named{"PROXY s:1", false};
  const ScriptAnswer found{"PROXY s:1", true};
  const struct {
    const char* name;
    ProxySettings settings;
    std::optional<ScriptAnswer> answer;
    bool logon;
  } cases[] = {
      {"static proxy", fixed, std::nullopt, true},
      {"no proxy at all", ProxySettings{}, std::nullopt, true},
      {"script over https", script("https://wpad.corp.example/proxy.pac"), named, true},
      {"script over HTTPS, any case", script("HTTPS://wpad.corp.example/proxy.pac"), named, true},
      {"script from a file", script("file:///C:/Windows/proxy.pac"), named, true},
      {"script over http", script("http://wpad.corp.example/proxy.pac"), named, false},
      {"script without a scheme", script("wpad.corp.example/proxy.pac"), named, false},
      {"detected script", script(""), found, false},
      {"detected, though an https script is named", script("https://wpad.corp.example/p.pac"), found, false},
      // The script could not be had: the static proxy it stood over.
      {"http script unanswered", script("http://wpad.corp.example/p.pac"), std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logonGoesTo(c.settings, c.answer), c.logon) << c.name;
  }
  // What decides the script's own fetch too.
  EXPECT_TRUE(scriptMayHaveLogon("https://a/p.pac"));
  EXPECT_TRUE(scriptMayHaveLogon("file://server/share/p.pac"));
  EXPECT_FALSE(scriptMayHaveLogon("http://a/p.pac"));
  EXPECT_FALSE(scriptMayHaveLogon("httpsx://a/p.pac"));
  EXPECT_FALSE(scriptMayHaveLogon(""));
}

}  // namespace
