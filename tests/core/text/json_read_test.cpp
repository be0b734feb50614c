// Reading JSON text to its end: a NUL byte is content like any other, never the end of the text.
#include <gtest/gtest.h>

#include <string>

#include "core/ipc/router.h"
#include "core/text/json_read.h"

namespace quarn::text {
namespace {

using namespace std::string_literals;

// Events of a SAX parse, as the readers built on it see them; the first parse error is kept.
struct Recorder : nlohmann::json_sax<Json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }
  std::string error;
};

TEST(JsonRead, ANulByteIsNoEndOfText) {
  const struct {
    const char* name;
    std::string text;
    const char* error;  // nullptr: the text reads; else a part of the SAX error
  } rows[] = {
      {"object", R"({"name":"x"})", nullptr},
      {"escaped NUL in a string", R"({"name":"a\u0000b"})", nullptr},
      {"trailing white space", "{\"name\":\"x\"} \n", nullptr},
      {"NUL then junk after the object", R"({"name":"x"})"s + '\0' + "junk", "expected end of input"},
      {"NUL alone after the object", R"({"name":"x"})"s + '\0', "expected end of input"},
      {"NUL after white space", "[1] "s + '\0', "expected end of input"},
      {"NUL after a number", "42"s + '\0' + "7", "expected end of input"},
      {"other trailing content", R"({"name":"x"} junk)", "expected end of input"},
      {"raw NUL inside a string", "[\"a"s + '\0' + "b\"]", "control character U+0000"},
      {"NUL inside an object", "{\"a\":"s + '\0' + "1}", "syntax error"},
      {"NUL first", "\0{}"s, "syntax error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_json(row.text).is_discarded(), row.error != nullptr);
    Recorder recorder;
    EXPECT_EQ(sax_parse_json(row.text, &recorder), row.error == nullptr);
    if (row.error) {
      EXPECT_NE(recorder.error.find(row.error), std::string::npos) << recorder.error;
    }
  }
  EXPECT_EQ(parse_json(R"({"name":"a\u0000b"})")["name"], "a\0b"s);
}

// The command body takes every road of the router: the plain parse, the one with a large string
// lifted out, the one with a byte-array argument, and the one past the quick depth check.
TEST(JsonRead, ACommandBodyWithANulAfterItIsRefused) {
  const std::string large(20 * 1024, 'x');
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const struct {
    const char* name;
    std::string body;
    std::string bytes_key;
  } rows[] = {
      {"plain", R"({"name":"x"})", ""},
      {"large string", R"({"name":")" + large + R"("})", ""},
      {"byte argument", R"({"name":"x","data":[1,2]})", "data"},
      {"deep text past the quick check", R"({"name":"x"})"s + '\0' + deep, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::IpcRequest request{"/greet", "application/json", row.body, "main", "main", "quarn://localhost", true};
    const auto whole = IpcRouter::payload(request, row.bytes_key, 16);
    if (row.body.find('\0') == std::string::npos) {
      EXPECT_TRUE(whole) << whole.error();
      request.body += '\0';
      request.body += "junk";
    }
    const auto answer = IpcRouter::payload(request, row.bytes_key, 16);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the call's arguments are not valid JSON");
  }
}

}  // namespace
}  // namespace quarn::text
