// Talks to the stand-in's test proxy (tools/standin/proxy.py): what it does
// with what it is asked to forward, its configuration script, and what it
// was asked.
#pragma once

#include <string>
#include <vector>

namespace standin::proxy {

// "localhost:<port>", as Internet settings name a proxy.
std::string hostAndPort();
// The same as a transfer route: "http://localhost:<port>".
std::string route();
// A loopback proxy address where nothing listens.
std::string deadHostAndPort();
std::string deadRoute();

// Forgets the record, forwards everything again and drops the script.
void reset();
// A form such as "mode=auth&schemes=NTLM,Negotiate" or "mode=refuse".
void setMode(const std::string& form);
// Serves `script` as the configuration script; returns its address, a new
// one on every call (WinHTTP keeps a fetched script by address for a while).
std::string setScript(const std::string& script);

// One request the proxy was asked to forward.
struct Request {
  std::string method;         // "CONNECT", "POST", ...
  std::string target;         // "localhost:<port>"
  int status = 0;             // what the proxy (or the server) answered; 0: reset
  std::string tls;            // tunnels: "1" when a TLS handshake went through, "0" if not; else "-"
  std::string authorization;  // the Proxy-Authorization header as sent, or empty
  std::string line;           // plain http: the request line as sent to the proxy
};
std::vector<Request> requests();

}  // namespace standin::proxy
