#include "service/service_form.h"

#include "base/log_line.h"
#include "service/http.h"

std::string extractBetween(std::string_view text, std::string_view start, std::string_view end) {
  // Without a zero byte, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  const size_t startAt = text.find(start);
  if (startAt == std::string_view::npos) return {};
  const size_t valueAt = startAt + start.size();
  const size_t endAt = text.find(end, valueAt);
  if (endAt == std::string_view::npos) return {};
  return std::string(text.substr(valueAt, endAt - valueAt));
}

bool isAcceptedAnswer(std::string_view answer) {
  // `{"code":0,"msg":""}` yields "0" and passes; `{"code": 0,` yields " 0" and `{"code":0}` yields
  // nothing, so both are refused.
  return extractBetween(answer, "{\"code\":", ",") == "0";
}

ServiceAnswer postServiceForm(const std::string& address, const std::string& body, const LogLine& log) {
  ResponseBuffer response;
  HttpRequest request;
  request.method = "POST";
  request.url = address;
  request.response = &response;
  request.body = body.data();
  request.bodyLength = static_cast<int32_t>(body.size());
  request.timeoutSeconds = 10;
  request.log = &log;
  ServiceAnswer answer;
  answer.transferResult = sendRequest(std::move(request));
  answer.text = std::string(response.text());
  answer.accepted = isAcceptedAnswer(answer.text);
  return answer;
}

Result serviceResult(const ServiceAnswer& answer) {
  if (answer.accepted) return Result::success();
  if (answer.transferResult != 0) {
    return Result::failure(ErrorCode::kTransferFailed, transferErrorText(answer.transferResult),
                           ErrorSource::kCurl, answer.transferResult);
  }
  return Result::failure(ErrorCode::kServiceRefused, networkText(answer.text));
}

std::string formValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    // Where char is signed, 0xE9 would be negative and index outside kHex; as unsigned it gives 14
    // and 9, hence "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}
