/*
 * Drives a local test proxy over HTTP, using control addresses on the port that also takes the
 * proxied traffic. Commands are POSTs whose failure shows up as a failed expectation, not as a
 * return value; queries read a text answer and take it apart. The proxy keeps its mode, script and
 * log between calls, so state left by one test reaches the next until a reset.
 */
#include "tests/support/standin_proxy.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/standin_client.h"

namespace standin::proxy {
namespace {

std::string controlUrl(const std::string& path) {
  return "http://localhost:" + std::to_string(KORVANE_STANDIN_PROXY_PORT) + path;
}

void post(const std::string& path, const std::string& body) {
  const Reply reply = controlRequest(controlUrl(path), &body);
  EXPECT_EQ(reply.status, 200) << path << " " << body << ": " << reply.body;
}

}  // namespace

std::string hostAndPort() { return "localhost:" + std::to_string(KORVANE_STANDIN_PROXY_PORT); }
std::string route() { return "http://" + hostAndPort(); }

std::string deadHostAndPort() {
  // The static keeps the first answer, so later calls send no request.
  static const std::string dead = [] {
    const std::string ports = controlRequest(controlUrl("/_control/ports")).body;
    const size_t at = ports.find("dead=");
    EXPECT_NE(at, std::string::npos) << ports;
    // From "dead=4711" and a line feed this cuts "4711"; without a line feed the count wraps to a
    // huge number and substr stops at the end.
    return "localhost:" + (at == std::string::npos ? "1" : ports.substr(at + 5, ports.find('\n', at) - at - 5));
  }();
  return dead;
}
std::string deadRoute() { return "http://" + deadHostAndPort(); }

void reset() { post("/_control/reset", ""); }
void setMode(const std::string& form) { post("/_control/mode", form); }

std::string setScript(const std::string& script) {
  static int serial = 0;
  post("/_control/script", script);
  return controlUrl("/proxy.pac?" + std::to_string(++serial));
}

std::vector<Request> requests() {
  std::vector<Request> out;
  std::istringstream lines(controlRequest(controlUrl("/_control/log")).body);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      // After the last tab the count is likewise huge, so the field runs to the end of the line.
      // Empty fields are kept, as the count of six needs.
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields.size() != 6) {
      ADD_FAILURE() << "unreadable proxy record: " << line;
      continue;
    }
    out.push_back({fields[0], fields[1], std::stoi(fields[2]), fields[3], fields[4], fields[5]});
  }
  return out;
}

}  // namespace standin::proxy
