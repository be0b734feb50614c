/*
 * Exercises the HTTP client over real loopback sockets, so the checks cover what goes over the
 * wire and what comes back. The servers' handlers reflect what they received into the response
 * body or a header, and a test reads the client's request out of the reply. A client comes from a
 * factory that can fail, so tests assert on it before sending. A request likewise yields either a
 * response or an error text, and the tests pin down which outcome belongs to which. Query escaping
 * and the built-in root certificates are checked without a network.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/net/http_client.h"
#include "support/files.h"
#include "support/loopback_server.h"

namespace {

using quarn::sync::HttpOptions;

std::string fixture(const char* name) { return std::string(QUARN_TEST_FIXTURES) + "/" + name; }

// A plain-HTTP server on 127.0.0.1 for the duration of one test.
class LocalServer {
 public:
  LocalServer() {
    // Names keep the case they arrived in and a repeated header gives a line for each occurrence,
    // so a test can match a whole line such as "X-Probe: 1\n".
    http_->Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
      std::string names;
      for (const auto& [name, value] : request.headers) names += name + ": " + value + "\n";
      response.set_content(names, "text/plain");
    });
    http_->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      // The word "none" keeps an absent Content-Type distinguishable from one that was sent empty.
      response.set_header("X-Content-Type-Seen", request.has_header("Content-Type")
                                                     ? request.get_header_value("Content-Type")
                                                     : std::string("none"));
      response.set_content(request.body, "application/octet-stream");
    });
    http_->Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("nope", "text/plain");
    });
    // Keeps the body flowing, one byte every 100 ms, for far longer than any limit under test.
    http_->Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
      // A chunked body declares no length up front, so the client cannot tell how much is still to
      // come. Returning false after a failed write aborts the response once the client has hung
      // up.
      response.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
        // 300 bytes at 100 ms each last about 30 s, which bounds the handler even if the client
        // never leaves. The flag is read before each byte, so a shutdown waits for roughly one
        // sleep.
        for (int i = 0; i < 300 && !stopping_; ++i) {
          if (!sink.write("x", 1)) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sink.done();
        return true;
      });
    });
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and does not
    // compile in a constructor.
    EXPECT_TRUE(http_.start());
  }
  // A destructor's body runs before its members are destroyed, so a trickling handler sees the
  // flag while http_ is shutting down.
  ~LocalServer() { stopping_ = true; }
  std::string url(const std::string& path) const { return http_.url(path); }

 private:
  // Atomic because the test's thread sets it while a server thread reads it.
  std::atomic<bool> stopping_{false};
  quarn::test_support::LoopbackServer<> http_;  // last: stops serving before stopping_ goes
};

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// An HTTPS server presenting a certificate that the test root issued; answers with the request's
// header names, one per line, lower-cased.
class TlsServer {
 public:
  // The temporary strings live until the initializer of http_ has finished, so the pointers are
  // valid only during that constructor.
  TlsServer() : http_(fixture("test_server.pem").c_str(), fixture("test_server.key").c_str()) {
    http_->Get("/", [](const httplib::Request& request, httplib::Response& response) {
      std::string names;
      for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // a plain char above 0x7F can have.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names += lower + "\n";
      }
      response.set_content(names, "text/plain");
    });
    (void)http_.start();  // not running when the certificate did not load
  }
  // The constructor reports no failure, so a test must check this before using url().
  bool running() const { return http_.running(); }
  std::string url(const std::string& path) const { return http_.url(path); }

 private:
  quarn::test_support::LoopbackServer<httplib::SSLServer> http_;
};

#endif

TEST(EscapeQueryValue, KeepsUnreservedAndEscapesEveryOtherByte) {
  // Escaping works on bytes, not characters: "é" is two bytes in UTF-8 and becomes %C3%A9. Hex
  // digits are upper case and padded to two, so byte 1 gives %01. The dot is escaped too, as %2E.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"AZaz09-_~", "AZaz09-_~"},
      {"content/dsa/two-sum.md", "content%2Fdsa%2Ftwo-sum%2Emd"},
      {"a b+c&d=e?f#g%", "a%20b%2Bc%26d%3De%3Ff%23g%25"},
      {"é✓", "%C3%A9%E2%9C%93"},
      {"\x01\x7f", "%01%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn::sync::escape_query_value(c.in), c.out) << c.in;
}

TEST(HttpClient, CompiledInRootsArePemCertificates) {
  const std::string_view roots = quarn::sync::compiled_in_roots();
  EXPECT_GT(roots.size(), 10'000u);
  // The view is copied into a string for the matcher. The marker only has to start within the
  // first 200 bytes, which leaves room for some leading text.
  EXPECT_THAT(std::string(roots.substr(0, 200)), ::testing::HasSubstr("-----BEGIN CERTIFICATE-----"));
}

TEST(HttpClient, SendsNoHeaderOfItsOwnButTheCallersOnes) {
  LocalServer server;
  auto client = quarn::sync::http_client();
  ASSERT_TRUE(client.has_value()) << client.error();
  auto response = client->get(server.url("/headers"), {{"X-Probe", "1"}, {"Authorization", "Bearer t"}});
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_THAT(response->body, ::testing::Not(::testing::HasSubstr("User-Agent")));
  // The trailing newline pins the end of the value; "X-Probe: 10" would not match.
  EXPECT_THAT(response->body, ::testing::HasSubstr("X-Probe: 1\n"));
  EXPECT_THAT(response->body, ::testing::HasSubstr("Authorization: Bearer t\n"));
  // Fatal, because the next line dereferences the pointer. The two spellings show that lookup
  // ignores case.
  ASSERT_NE(response->header("Content-Type"), nullptr);
  EXPECT_EQ(*response->header("content-type"), "text/plain");
  for (const auto& [name, value] : response->headers)
    EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << name;
}

TEST(HttpClient, PostsTheBodyAsGivenAndTreatsErrorStatusesAsResponses) {
  LocalServer server;
  auto client = quarn::sync::http_client();
  ASSERT_TRUE(client.has_value()) << client.error();

  // Too large for a single IP packet, so the body has to be sent and reassembled in pieces.
  const std::string body(200'000, 'b');
  auto plain = client->post(server.url("/echo"), body);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(plain->body, body);
  EXPECT_EQ(*plain->header("x-content-type-seen"), "none");

  auto labelled = client->post(server.url("/echo"), "{}", {{"Content-Type", "application/json"}});
  ASSERT_TRUE(labelled.has_value()) << labelled.error();
  EXPECT_EQ(*labelled->header("x-content-type-seen"), "application/json");

  // A 404 still fills the value side; callers have to look at the status themselves.
  auto missing = client->get(server.url("/missing"));
  ASSERT_TRUE(missing.has_value()) << missing.error();
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "nope");
}

TEST(HttpClient, OverallLimitEndsABodyThatKeepsTrickling) {
  LocalServer server;
  HttpOptions options;
  // A byte arrives every 100 ms, so a limit on idle time would keep being reset; only a limit on
  // the whole transfer can end this one.
  options.overall_timeout = std::chrono::milliseconds(1000);
  auto client = quarn::sync::http_client(options);
  ASSERT_TRUE(client.has_value()) << client.error();
  const auto started = std::chrono::steady_clock::now();
  auto response = client->get(server.url("/trickle"));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(response.has_value()) << "the whole 30 s body arrived";
  EXPECT_THAT(response.error(), ::testing::HasSubstr("Timeout was reached"));
  // Generous for a slow machine, yet half of the 30 s the full body would take.
  EXPECT_LT(elapsed, std::chrono::seconds(15));
}

TEST(HttpClient, RefusedConnectionIsTheLibrarysDescription) {
  auto client = quarn::sync::http_client();
  ASSERT_TRUE(client.has_value()) << client.error();
  // A port that was just free: bound, never listened on, released.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind() lets the kernel pick a free one; getsockname() then tells
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  ::close(probe);
  auto response = client->get("http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error(), ::testing::HasSubstr("Couldn't connect to server"));
}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
TEST(HttpClient, TrustsOnlyTheRootsItWasGiven) {
  TlsServer server;
  ASSERT_TRUE(server.running()) << "the TLS test server did not start";

  HttpOptions with_test_root;
  with_test_root.ca_pem = quarn::test_support::read_file(fixture("test_root.pem"));
  // Stops here if the fixture could not be read, rather than later with a misleading certificate
  // error.
  ASSERT_FALSE(with_test_root.ca_pem.empty());
  auto trusting = quarn::sync::http_client(with_test_root);
  ASSERT_TRUE(trusting.has_value()) << trusting.error();
  auto accepted = trusting->get(server.url("/"));
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  EXPECT_EQ(accepted->status, 200);
  EXPECT_THAT(accepted->body, ::testing::Not(::testing::HasSubstr("user-agent")));

  // The compiled-in public roots do not include the test root, and OpenSSL's default locations (which
  // these variables redirect to it) are not consulted.
  const std::string root_file = fixture("test_root.pem");
  ::setenv("SSL_CERT_FILE", root_file.c_str(), 1);
  ::setenv("SSL_CERT_DIR", std::string(QUARN_TEST_FIXTURES).c_str(), 1);
  auto public_roots = quarn::sync::http_client();
  ASSERT_TRUE(public_roots.has_value()) << public_roots.error();
  auto refused = public_roots->get(server.url("/"));
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  // The variables are unset before this line because a failing ASSERT leaves the test at once and
  // would pass them on to later tests in the process.
  ASSERT_FALSE(refused.has_value());
  // Tells a rejected certificate from a connection that failed for another reason.
  EXPECT_THAT(refused.error(), ::testing::HasSubstr("certificate"));
}

#else
// Keeps the test's name in builds without TLS support and fails there, so the missing trust check
// cannot go unnoticed.
TEST(HttpClient, TrustsOnlyTheRootsItWasGiven) {
  ADD_FAILURE() << "built without cpp-httplib's own flags (pkg-config cpp-httplib adds CPPHTTPLIB_OPENSSL_SUPPORT)";
}
#endif

}  // namespace
