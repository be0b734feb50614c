#include <gtest/gtest.h>

#include <format>
#include <string>

#include "core/net/http_client.h"
#include "core/net/http_status.h"
#include "support/loopback_server.h"

namespace {

// An answer with the given status line, written by hand so that the reason phrase can be left out
// (libraries always write one).
std::string answer_with(const std::string& status_line) {
  return status_line + "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody";
}

// The one wording every caller shows: the number alone, whatever phrase the server wrote after it.
TEST(HttpStatusError, NamesTheKindAndTheNumberWhateverTheReasonPhrase) {
  const struct {
    const char* status_line;
    long status;
    const char* text;  // before " for url (<url>)"
  } cases[] = {
      {"HTTP/1.1 404 Not Found", 404, "HTTP status client error (404)"},
      {"HTTP/1.1 404", 404, "HTTP status client error (404)"},
      {"HTTP/1.1 500 Internal Server Error", 500, "HTTP status server error (500)"},
      {"HTTP/1.1 500", 500, "HTTP status server error (500)"},
      {"HTTP/1.1 503 Service Unavailable", 503, "HTTP status server error (503)"},
      {"HTTP/1.1 503 ", 503, "HTTP status server error (503)"},
  };
  for (const auto& c : cases) {
    quarn::test_support::RawServer server(answer_with(c.status_line));
    const std::string url = server.url("/v1/latest");
    auto client = quarn::sync::http_client();
    ASSERT_TRUE(client.has_value()) << client.error();
    auto response = client->get(url);
    ASSERT_TRUE(response.has_value()) << c.status_line << ": " << response.error();
    EXPECT_EQ(response->status, c.status) << c.status_line;
    EXPECT_EQ(quarn::sync::status_error(response->status, url), std::format("{} for url ({})", c.text, url))
        << c.status_line;
  }
}

}  // namespace
