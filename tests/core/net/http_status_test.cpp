#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <format>
#include <string>
#include <thread>

#include "core/net/http_client.h"
#include "core/net/http_status.h"

namespace {

// Answers one request on 127.0.0.1 with the given status line, written by hand so that the reason
// phrase can be left out (libraries always write one).
class OneAnswer {
 public:
  explicit OneAnswer(std::string status_line) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, line = std::move(status_line)] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::read(peer, buffer, sizeof(buffer));
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string answer = line + "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody";
      (void)::write(peer, answer.data(), answer.size());
      ::close(peer);
    });
  }
  ~OneAnswer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  std::string url() const { return std::format("http://127.0.0.1:{}/v1/latest", port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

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
    OneAnswer server(c.status_line);
    auto client = quarn::sync::http_client();
    ASSERT_TRUE(client.has_value()) << client.error();
    auto response = client->get(server.url());
    ASSERT_TRUE(response.has_value()) << c.status_line << ": " << response.error();
    EXPECT_EQ(response->status, c.status) << c.status_line;
    EXPECT_EQ(quarn::sync::status_error(response->status, server.url()),
              std::format("{} for url ({})", c.text, server.url()))
        << c.status_line;
  }
}

}  // namespace
