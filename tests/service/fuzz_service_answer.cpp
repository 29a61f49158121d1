// Any answer body: no crash, a package address only ever comes out on the
// download host over https, cut verbatim from the body, and a version only
// as a version; a refused answer changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/service_form.h"
#include "service/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view host = "dl.example.com:8443";
  (void)isAcceptedAnswer(body);
  std::string address = "untouched";
  std::string version = "untouched";
  if (!readVersionAnswer(body, host, address, version)) {
    if (address != "untouched" || version != "untouched") std::abort();
    return 0;
  }
  if (!version.empty() && !isProductVersion(version)) std::abort();
  if (!address.empty() && !isOnDownloadHost(address, host)) std::abort();
  for (const std::string& value : {address, version}) {
    if (value.find('"') != std::string::npos) std::abort();
    if (!value.empty() && body.find(value) == std::string_view::npos) std::abort();
  }
  return 0;
}
