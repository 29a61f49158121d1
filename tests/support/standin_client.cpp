#include "tests/support/standin_client.h"

#include <curl/curl.h>

#include "base/scoped.h"

namespace standin {
namespace {

using ScopedCurl = Scoped<PointerTraits<CURL, curl_easy_cleanup>>;

// Curl may call this several times for one reply, so it appends. Returning anything but the full
// byte count would make curl abort the transfer.
size_t append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

std::string escaped(const std::string& text) {
  std::string out;
  // Unsigned, because isalnum must not get a negative value and %02X would print one with too many
  // digits. Byte 0xE9 becomes %E9, a space %20.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

Reply control(const std::string& path, const std::string* postBody = nullptr) {
  return controlRequest(httpUrl(path), postBody);
}

}  // namespace

Reply controlRequest(const std::string& url, const std::string* postBody) {
  Reply reply;
  ScopedCurl curl(curl_easy_init());
  if (!curl) {
    ADD_FAILURE() << "curl_easy_init failed";
    return reply;
  }
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Straight there, whatever proxy a test puts in the environment.
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
  if (postBody != nullptr) {
    // With the size given, a body holding zero bytes is sent whole. Curl does not copy the body,
    // so the caller's string must last until the transfer is done.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->c_str());
  }
  const CURLcode result = curl_easy_perform(curl.get());
  if (result != CURLE_OK) {
    ADD_FAILURE() << "stand-in not reachable at " << url << ": " << curl_easy_strerror(result);
    // The status is still 0 here, so callers that compare it with 200 see a failure as well.
    return reply;
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

std::string httpUrl(const std::string& path) {
  return "http://localhost:" + std::to_string(KORVANE_STANDIN_HTTP_PORT) + path;
}
std::string httpsUrl(const std::string& path) {
  return "https://localhost:" + std::to_string(KORVANE_STANDIN_HTTPS_PORT) + path;
}
std::string wrongHostUrl(const std::string& path) {
  return "https://localhost:" + std::to_string(KORVANE_STANDIN_WRONGHOST_PORT) + path;
}
std::string packageAddress() { return httpsUrl("/products/korvane.zip"); }

void reset() {
  // An empty body still makes this a POST; a null pointer would make it a GET.
  const std::string none;
  EXPECT_EQ(control("/_control/reset", &none).status, 200);
}

void setScenario(const std::string& form) {
  const Reply reply = control("/_control/scenario", &form);
  EXPECT_EQ(reply.status, 200) << form << ": " << reply.body;
}

// The leading 0 turns an empty body into 0 instead of an exception from stoi, and leaves a number
// as it is: "012" is 12.
int count() { return std::stoi("0" + control("/_control/count").body); }

std::string recorded(const std::string& field, int index) {
  const Reply reply =
      control("/_control/last?field=" + escaped(field) + "&index=" + std::to_string(index));
  return reply.status == 200 ? reply.body : std::string();
}

// Goes by the status, which tells a missing header from an empty one; recorded returns an empty
// string for both.
bool hasHeader(const std::string& name, int index) {
  return control("/_control/last?field=" + escaped("header:" + name) + "&index=" +
                 std::to_string(index))
             .status == 200;
}

std::string blob(size_t size) {
  std::string bytes(size, '\0');
  // The pattern repeats every 251 bytes, out of step with power-of-two blocks: byte 65536 is 25,
  // not 0, so a block put in the wrong place shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace standin
