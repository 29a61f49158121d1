// Answer parsing: the markers, the accepted code, the form's values.
#include <gtest/gtest.h>

#include <string>

#include "service/service_form.h"

namespace {

using namespace std::string_literals;

TEST(ExtractBetween, CutsVerbatimBetweenTheFirstMarkers) {
  const struct {
    std::string text, start, end, expected;
  } cases[] = {
      {R"({"code":0,"x":1})", R"({"code":)", ",", "0"},
      {R"({"code": 0,)", R"({"code":)", ",", " 0"},                  // nothing trimmed
      {R"({"code":"0",)", R"({"code":)", ",", R"("0")"},             // nothing unquoted
      {R"("durl":"",)", R"("durl":")", R"(")", ""},                  // markers touch
      {R"(a,b {"code":7,)", R"({"code":)", ",", "7"},                // end looked for after start
      {R"({"code":1,{"code":0,)", R"({"code":)", ",", "1"},          // first occurrence wins
      {R"({"code":0})", R"({"code":)", ",", ""},                     // no end
      {R"({"cod":0,)", R"({"code":)", ",", ""},                      // no start
      {R"(v":"9.2\"190")", R"(v":")", R"(")", R"(9.2\)"},            // cut at the first quote
      {"{\"code\":0\0,"s, R"({"code":)", ",", ""},                   // text ends at a zero byte
      {"", R"({"code":)", ",", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractBetween(c.text, c.start, c.end), c.expected) << c.text;
  }
}

TEST(FormValue, KeepsUnreservedBytesAndEscapesTheRest) {
  const struct {
    std::string value;
    std::string encoded;
  } cases[] = {
      {"success", "success"},
      {"A-Z.a_z~09", "A-Z.a_z~09"},
      {"a b", "a+b"},
      {"a&b=c+d%e", "a%26b%3Dc%2Bd%25e"},
      {"C:\\x/y?z#", "C%3A%5Cx%2Fy%3Fz%23"},
      {"\xE2\x80\xA6", "%E2%80%A6"},
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formValue(c.value), c.encoded) << c.value;
}

TEST(ServiceAnswer, AcceptedOnlyForCodeExactlyZero) {
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {
      {R"({"code":0,"durl":"x"})", true},
      {R"({"status":"ok","data":{"code":0,"durl":"x"}})", true},  // nested object still counts
      {R"({"code": 0,"durl":"x"})", false},
      {R"({"code":"0","durl":"x"})", false},
      {R"({"msg":"ok","code":0,"durl":"x"})", false},  // the brace must precede "code"
      {R"({"code":0})", false},                        // no comma after the value
      {R"({"code":00,"durl":"x"})", false},
      {R"({"code":1,"msg":"busy"})", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAcceptedAnswer(c.answer), c.accepted) << c.answer;
}

}  // namespace
