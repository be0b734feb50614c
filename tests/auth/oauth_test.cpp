// Google sign-in: code extraction, PKCE, and the loopback flow against a fake browser (this file's
// sockets) and a fake token endpoint (cpp-httplib on 127.0.0.1).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <quarn/build_settings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <format>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "auth/oauth.h"
#include "auth/oauth_internal.h"
#include "support/fake_app.h"
#include "support/loopback_server.h"

namespace quarn {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using Outcome = std::expected<std::string, std::string>;

// Comes back unchanged in both the consent address and the token request body, since its
// characters (letters, digits, dots and a dash) need no percent-encoding in either.
constexpr const char* kClientId = "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
constexpr const char* kSecret = "GOCSPX-abcdefghijklmnopqrstu-vwxy_z";
// The tests that use this address replace the opener, so it is compared as text and not visited.
constexpr const char* kAuthEndpoint = "https://accounts.example.test/o/oauth2/v2/auth";
constexpr const char* kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Bounds waits that should end far sooner: the receive timeout of Browser, the usual sign-in limit
// and the waits on futures. Raising it slows failing runs, not passing ones.
constexpr auto kGenerous = 30s;

// The expected reply byte for byte, header order included. Content-Length is page.size(), which
// counts bytes, so a non-ASCII character in the page counts as more than one.
std::string html_response(const std::string& page) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + page;
}

// The target goes in as given, so callers percent-encode it themselves, as a browser would have
// done.
std::string redirect_request(std::string_view target, std::uint16_t port) {
  return std::format("GET {} HTTP/1.1\r\nHost: localhost:{}\r\nAccept: text/html\r\n\r\n", target, port);
}

// ---------------------------------------------------------------------------------------------
// Code extraction

struct CodeCase {
  const char* line;
  // Nothing means the line carries no usable code; an empty string means the parameter is there
  // with an empty value. The flow treats the two differently, so they must not be merged.
  std::optional<std::string> code;
};

// The target is the second word of the line, so "/?code=x" alone gives nothing, while a missing
// HTTP version does no harm. A name without "=" ahead of the code, as in "?state&code=x", also
// gives nothing. Escapes that are not two hex digits stay as text: in "%+5" the percent sign is
// kept and the plus becomes a space, giving "% 5". A decoded byte that is not UTF-8, such as %FF,
// becomes U+FFFD.
TEST(ExtractCode, DecodesTheFirstCodeParameterOfTheRequestLine) {
  const std::vector<CodeCase> cases = {
      {"GET /?code=a%2Fb&scope=email HTTP/1.1", "a/b"},
      {"GET /callback?x=1&code=a+b HTTP/1.1", "a b"},
      {"GET /?state&code=x HTTP/1.1", std::nullopt},
      {"GET /?Code=x HTTP/1.1", std::nullopt},
      {"GET /?code=x&code=y HTTP/1.1", "x"},
      {"GET /?code=%zz1 HTTP/1.1", "%zz1"},
      {"GET /?code=a%4 HTTP/1.1", "a%4"},
      {"GET /?code=%41%42 HTTP/1.1", "AB"},
      {"GET /?code=%+5 HTTP/1.1", "% 5"},
      {"GET /?error=access_denied HTTP/1.1", std::nullopt},
      {"GET /?code= HTTP/1.1", ""},
      {"GET /?code=%c3%A9 HTTP/1.1", "\xC3\xA9"},
      {"GET /?code=%FFx HTTP/1.1", "\xEF\xBF\xBDx"},
      {"GET /?code=4/0Ab-_.~ HTTP/1.1", "4/0Ab-_.~"},
      {"GET /?code==x HTTP/1.1", "=x"},
      {"GET \t /?code=tab   HTTP/1.1", "tab"},
      {"GET /?code=x", "x"},
      {"GET /code=x HTTP/1.1", std::nullopt},
      {"GET / HTTP/1.1", std::nullopt},
      {"/?code=x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(oauth::extract_code(c.line), c.code);
  }
}

// The carriage return is dropped only together with a line feed: "GET /?code=x\r" has none and
// keeps it. Ill-formed bytes are replaced by U+FFFD here too, so 0xFF turns into the three bytes
// EF BF BD.
TEST(FirstLine, EndsAtTheFirstLineFeedAndDropsItsCarriageReturn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET /?code=x HTTP/1.1\r\nHost: localhost\r\n\r\n", "GET /?code=x HTTP/1.1"},
      {"GET /?code=x HTTP/1.1\nHost: localhost\n", "GET /?code=x HTTP/1.1"},
      {"GET /?code=x HTTP/1.1", "GET /?code=x HTTP/1.1"},
      {"GET /?code=x\r", "GET /?code=x\r"},
      {"\r\n", ""},
      {"", ""},
      {"GET /\xFF HTTP/1.1\r\n", "GET /\xEF\xBF\xBD HTTP/1.1"},
  };
  for (const auto& [received, line] : cases) {
    SCOPED_TRACE(received);
    EXPECT_EQ(oauth::first_line(received), line);
  }
}

// ---------------------------------------------------------------------------------------------
// PKCE

TEST(Pkce, MatchesTheRfc7636Example) {
  // 32 octets are 256 bits; at 6 bits a character that makes 43 characters without padding. The
  // challenge is the SHA-256 of the verifier's text, not of these octets, and is 32 bytes long as
  // well, hence also 43 characters.
  const std::array<std::uint8_t, 32> octets = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                               125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                               191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  const oauth::PkcePair pair = oauth::pkce_pair_from(octets);
  EXPECT_EQ(pair.verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(pair.challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshPairsAreUnpaddedBase64UrlOf43CharactersAndDiffer) {
  const std::regex base64url("[A-Za-z0-9_-]{43}");
  std::vector<std::string> verifiers;
  for (int i = 0; i < 64; ++i) {
    const auto pair = oauth::pkce_pair();
    // ASSERT rather than EXPECT, because the lines below dereference the pair.
    ASSERT_TRUE(pair.has_value()) << pair.error();
    EXPECT_TRUE(std::regex_match(pair->verifier, base64url)) << pair->verifier;
    EXPECT_TRUE(std::regex_match(pair->challenge, base64url)) << pair->challenge;
    EXPECT_EQ(pair->challenge, oauth::challenge_of(pair->verifier));
    verifiers.push_back(pair->verifier);
  }
  // Sorting puts equal verifiers next to each other, so one adjacent_find over the 64 shows
  // whether two are the same.
  std::sort(verifiers.begin(), verifiers.end());
  EXPECT_EQ(std::adjacent_find(verifiers.begin(), verifiers.end()), verifiers.end());
}

// ---------------------------------------------------------------------------------------------
// Fakes for the loopback flow

// The token endpoint: records every request and answers what `reply` says for its "code".
class FakeTokenEndpoint {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  // body is the raw text, which lets a test check field order and encoding; code and client_secret
  // are the values httplib decoded from it.
  struct Seen {
    std::string body;
    std::string content_type;
    std::string code;
    std::string client_secret;
    bool user_agent = false;
  };

  // The handler runs on the server's side while the test goes on, and it captures this, so the
  // object must stay in place while http_ serves. The route is registered before start().
  explicit FakeTokenEndpoint(std::function<Reply(const std::string& code)> reply) : reply_(std::move(reply)) {
    http_->Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string code = req.get_param_value("code");
      {
        // The request is recorded before the answer goes out, so a test whose sign-in has its
        // result finds the request in seen(). The lock ends with this block; reply_ runs without
        // it and cannot hold up seen().
        std::lock_guard lock(mutex_);
        seen_.push_back({req.body, req.get_header_value("Content-Type"), code, req.get_param_value("client_secret"),
                         req.has_header("User-Agent")});
      }
      const Reply r = reply_(code);
      res.status = r.status;
      res.set_content(r.body, "application/json");
    });
    // gtest's ASSERT macros return from the function and do not compile in a constructor, so a
    // failed start is recorded and the test runs on.
    EXPECT_TRUE(http_.start());
  }

  std::string url() const { return http_.url("/token"); }
  // Hands out a copy made under the lock, which the test can walk through while further requests
  // arrive.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::function<Reply(const std::string&)> reply_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  test_support::LoopbackServer<> http_;  // last: stops serving before what its handler uses goes
};

// Puts the code into the token, so the sign-in's result tells which code reached the endpoint:
// "two" gives "id-for-two". The doubled braces are std::format's escapes for single ones. The code
// is inserted without JSON escaping, so it must hold no quote or backslash.
FakeTokenEndpoint::Reply token_for_code(const std::string& code) {
  return {200, std::format(R"({{"access_token":"ya29.x","expires_in":3599,"id_token":"id-for-{}"}})", code)};
}

// One TCP connection made the way a browser makes it.
class Browser {
 public:
  // The constructor does not throw: a refused connection leaves fd_ at -1 and the reason in
  // error_, which lets a test assert the refusal itself.
  Browser(int family, std::uint16_t port) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Without a receive timeout a server that neither answers nor closes would hang the test; with
    // it recv fails after 30 seconds and read_all() returns what it has.
    const timeval limit{static_cast<time_t>(kGenerous.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int rc = -1;
    if (family == AF_INET) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      a.sin6_addr = in6addr_loopback;
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
      // Saved before close(), which may overwrite errno.
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Browser() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would own the same descriptor and close it a second time.
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool connected() const { return fd_ >= 0; }
  int error() const { return error_; }

  // send() may take only part of the bytes, so the loop drops what was taken and goes on.
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program. An error is not reported; the test judges by what it reads back.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Ends the sending direction only: the server sees end of input, while its reply can still be
  // read.
  void close_sending() { ::shutdown(fd_, SHUT_WR); }
  // Setting fd_ to -1 keeps the destructor from closing the number again, which might by then
  // belong to another socket.
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

  // Everything the server sends until it closes (or resets) the connection.
  std::string read_all() {
    std::string out;
    std::array<char, 4096> buffer{};
    while (true) {
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      // 0 is an orderly close, a negative value a reset or the receive timeout. The three look the
      // same to the caller, so an empty result does not tell which it was.
      if (n <= 0) return out;
      out.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Blocks until the server closes the connection, so the page in the return value is complete.
// After a failed connect the descriptor is -1, sending and receiving fail at once and the reply is
// empty.
std::string visit(std::uint16_t port, std::string_view request, int family = AF_INET) {
  Browser browser(family, port);
  EXPECT_TRUE(browser.connected()) << "connect failed: " << std::strerror(browser.error());
  browser.send(request);
  return browser.read_all();
}

// Opening the socket is not enough: a kernel can know IPv6 while the loopback has no ::1. Binding
// to that address, with port 0 for a free one, shows it is there.
bool ipv6_loopback_available() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A port on 127.0.0.1 with nothing listening on it.
std::uint16_t closed_port() {
  // The address leaves the port at 0, so bind() picks a free one and getsockname() reads its
  // number back. listen() is not called and the socket is closed before returning, so a connect
  // there is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Returns the first capture group, so the pattern needs one. No match gives an empty string, which
// reads the same as a group that matched nothing.
std::string match(const std::string& text, const char* pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return {};
  return m[1];
}

// One sign-in running on its own thread; the opener hands the consent address to the test.
class RunningSignin {
 public:
  // Replaces an opener already in the options, so a test that needs its own calls oauth::sign_in
  // directly. The promise is shared because std::function needs a copyable callable and a promise
  // can only be moved. It can be set once: a second opening would throw inside the sign-in.
  explicit RunningSignin(oauth::SigninOptions options, std::string client_id = kClientId) {
    auto opened = std::make_shared<std::promise<std::string>>();
    url_ = opened->get_future();
    options.open_browser = [opened](const std::string& url) -> std::expected<void, std::string> {
      opened->set_value(url);
      return {};
    };
    // The lambda owns its copies of the options and the client id, so the caller's may go away
    // while the thread runs.
    result_ = std::async(std::launch::async, [options = std::move(options), client_id = std::move(client_id)] {
      return oauth::sign_in(client_id, options);
    });
  }

  // The consent address, once the browser was asked to open it.
  const std::string& url() {
    // A future's get() works once, and tests ask for the address several times, so the text is
    // kept after the first call.
    if (!url_text_) {
      // The function has to return a reference, so it throws instead of using an ASSERT; gtest
      // reports the exception as a failure of the test.
      if (url_.wait_for(kGenerous) != std::future_status::ready) throw std::runtime_error("browser never opened");
      url_text_ = url_.get();
    }
    return *url_text_;
  }
  std::uint16_t port() {
    // The closing "&" in the pattern makes sure the whole number is taken. Should the address lack
    // the redirect, match() gives an empty string and stoi throws.
    return static_cast<std::uint16_t>(std::stoi(match(url(), "redirect_uri=http://localhost:([0-9]+)&")));
  }

  Outcome result() {
    // Waits twice the usual limit, so a sign-in that runs into its own limit reports that error
    // here rather than "still running". Call it once: get() leaves the future without a result.
    if (result_.wait_for(2 * kGenerous) != std::future_status::ready)
      return std::unexpected(std::string("still running"));
    return result_.get();
  }

 private:
  std::future<std::string> url_;
  std::optional<std::string> url_text_;
  // A future from std::async waits in its destructor until the thread is done. A test that stops
  // early at an ASSERT therefore still lasts until the sign-in returns, at the latest around its
  // limit.
  std::future<Outcome> result_;
};

// gtest builds a new fixture for each test, so token_ starts with no requests seen. Sign-ins are
// locals of the test body and are gone before the fixture, so the endpoint outlives them.
class LoopbackSignin : public ::testing::Test {
 protected:
  // Leaves connection_limit at its default; the tests about silent connections set it.
  oauth::SigninOptions options() const {
    oauth::SigninOptions o;
    o.authorization_endpoint = kAuthEndpoint;
    o.token_endpoint = token_.url();
    o.client_secret = kSecret;
    o.limit = kGenerous;
    return o;
  }
  FakeTokenEndpoint token_{token_for_code};
};

// ---------------------------------------------------------------------------------------------
// The flow

TEST_F(LoopbackSignin, OpensTheExactConsentAddressAndExchangesTheCodeWithTheFieldsInOrder) {
  RunningSignin signin(options());
  // port() waits until the opener has been called. The visits that follow rely on the listeners
  // being up by then.
  const std::uint16_t port = signin.port();
  // The challenge is random, so it is taken from the address and put back into the expected text
  // below; the rest of the address has to match exactly.
  const std::string challenge = match(signin.url(), "&code_challenge=([A-Za-z0-9_-]{43})&");
  ASSERT_FALSE(challenge.empty()) << signin.url();
  EXPECT_EQ(signin.url(),
            std::format("https://accounts.example.test/o/oauth2/v2/auth?client_id={}&response_type=code"
                        "&scope=openid%20email%20profile&redirect_uri=http://localhost:{}&code_challenge={}"
                        "&code_challenge_method=S256&access_type=online&prompt=select_account",
                        kClientId, port, challenge));

  // "4%2F0AeaYS+x" decodes to "4/0AeaYS x", which the token names, and must be encoded again for
  // the request body, where it reads as it does here.
  const std::string reply = visit(port, redirect_request("/?code=4%2F0AeaYS+x&scope=email%20openid", port));

  EXPECT_EQ(signin.result(), Outcome("id-for-4/0AeaYS x"));
  EXPECT_EQ(reply, html_response(oauth::success_page()));
  const auto seen = token_.seen();
  ASSERT_EQ(seen.size(), 1u);
  // The verifier first shows up in the token request. Hashing it has to give the challenge sent
  // earlier, which ties the two halves of PKCE together.
  const std::string verifier = match(seen[0].body, "code_verifier=([A-Za-z0-9_-]{43})&");
  EXPECT_EQ(oauth::challenge_of(verifier), challenge);
  // Here the redirect address is form-encoded, "http%3A%2F%2Flocalhost%3A" and the port, while the
  // consent address carries it bare.
  EXPECT_EQ(seen[0].body, std::format("client_id={}&code=4%2F0AeaYS+x&code_verifier={}&grant_type=authorization_code"
                                      "&redirect_uri=http%3A%2F%2Flocalhost%3A{}&client_secret={}",
                                      kClientId, verifier, port, kSecret));
  EXPECT_EQ(seen[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_FALSE(seen[0].user_agent);
}

TEST_F(LoopbackSignin, AcceptsTheRedirectOnTheIpv6Loopback) {
  if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback on this system";
  RunningSignin signin(options());
  const std::uint16_t port = signin.port();
  const std::string reply = visit(port, redirect_request("/?code=six", port), AF_INET6);
  EXPECT_EQ(signin.result(), Outcome("id-for-six"));
  EXPECT_EQ(reply, html_response(oauth::success_page()));
}

TEST_F(LoopbackSignin, TwoSigninsSideBySideKeepTheirOwnPortsAndCodes) {
  RunningSignin first(options());
  RunningSignin second(options());
  ASSERT_NE(first.port(), second.port());
  // The second sign-in is answered first. A code delivered to the wrong one, or to whichever
  // started first, would show in the results.
  visit(second.port(), redirect_request("/?code=two", second.port()));
  visit(first.port(), redirect_request("/?code=one", first.port()));
  EXPECT_EQ(first.result(), Outcome("id-for-one"));
  EXPECT_EQ(second.result(), Outcome("id-for-two"));
}

TEST_F(LoopbackSignin, JudgesALongFirstLineOnItsFirst4096Bytes) {
  RunningSignin signin(options());
  const std::uint16_t port = signin.port();
  const std::string prefix = "GET /?code=";
  const std::string request = prefix + std::string(5000, 'c') + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  visit(port, request);
  ASSERT_TRUE(signin.result().has_value());
  const auto seen = token_.seen();
  ASSERT_EQ(seen.size(), 1u);
  // The prefix is 11 bytes long, so 4096 - 11 = 4085 of the 5000 letters are left. The cut also
  // removes the HTTP version, and the code is still accepted.
  EXPECT_EQ(seen[0].code, std::string(4096 - prefix.size(), 'c'));
}

// What the browser is shown and what the call answers, by the token endpoint's reply.
struct ExchangeCase {
  const char* name;
  const char* target;  // of the redirect
  int status;
  const char* body;
  // False points the sign-in at a port without a listener; status and body are then not used.
  bool reachable;
  std::function<void(const Outcome&)> check;
  bool success_page;
};

TEST_F(LoopbackSignin, AnswersTheBrowserOnlyAfterTheExchangeWithItsOutcome) {
  // The returned lambda keeps its own copy of the text. Its ASSERT leaves only that lambda, so the
  // remaining checks of the case and the later cases still run.
  auto error_is = [](std::string text) {
    return [text](const Outcome& r) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), text);
    };
  };
  auto error_has = [](std::string text) {
    return [text](const Outcome& r) {
      ASSERT_FALSE(r.has_value());
      EXPECT_THAT(r.error(), HasSubstr(text));
    };
  };
  // The case with an empty code belongs here and not with the strays: "/?code=" does carry a code,
  // so it goes to the endpoint, which refuses it.
  const std::vector<ExchangeCase> cases = {
      {"token issued", "/?code=ok", 200, R"({"id_token":"eyJ.h.s","access_token":"x","expires_in":3599})", true,
       [](const auto& r) { EXPECT_EQ(r, Outcome("eyJ.h.s")); }, true},
      {"refused code", "/?code=bad", 400, R"({"error":"invalid_grant"})", true, error_has("400"), false},
      {"empty code sent and refused", "/?code=", 400, R"({"error":"invalid_request"})", true, error_has("400"), false},
      {"server error", "/?code=ok", 503, "", true, error_has("503"), false},
      {"not JSON", "/?code=ok", 200, "<html>oops</html>", true, error_has("decoding"), false},
      {"id_token a number", "/?code=ok", 200, R"({"id_token":5})", true, error_is("token response missing id_token"),
       false},
      {"no id_token", "/?code=ok", 200, R"({"access_token":"x"})", true, error_is("token response missing id_token"),
       false},
      {"not an object", "/?code=ok", 200, R"(["id_token"])", true, error_is("token response missing id_token"), false},
      {"endpoint unreachable", "/?code=ok", 0, "", false, error_has("token request"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Holding the case by reference is fine because the endpoint ends with this turn of the loop,
    // before c does.
    FakeTokenEndpoint endpoint([&c](const std::string&) { return FakeTokenEndpoint::Reply{c.status, c.body}; });
    oauth::SigninOptions o = options();
    o.token_endpoint = c.reachable ? endpoint.url() : std::format("http://127.0.0.1:{}/token", closed_port());
    // Declared after the endpoint and so destroyed before it: the destructor waits for the sign-in
    // thread while the endpoint is still there to answer.
    RunningSignin signin(o);
    const std::string reply = visit(signin.port(), redirect_request(c.target, signin.port()));
    c.check(signin.result());
    // The page names the outcome of the exchange, so the sign-in cannot have written it before the
    // token endpoint answered or failed.
    EXPECT_EQ(reply, html_response(c.success_page ? oauth::success_page() : oauth::failure_page()));
    if (c.reachable) {
      const auto seen = endpoint.seen();
      ASSERT_EQ(seen.size(), 1u);
      // For "/?code=ok" the group is "ok". For "/?code=" it is empty, so the body has to contain
      // "&code=&": the empty field is sent, not left out.
      EXPECT_THAT(seen[0].body, HasSubstr(std::format("&code={}&", match(c.target, "code=(.*)"))));
    }
  }
}

TEST(SigninPages, SayWhatHappenedInTheSameLook) {
  const std::string& ok = oauth::success_page();
  EXPECT_THAT(ok, HasSubstr("<title>Quarn</title>"));
  EXPECT_THAT(ok, HasSubstr("Signed in to Quarn"));
  EXPECT_THAT(ok, HasSubstr("You can close this tab and return to the app."));
  EXPECT_THAT(ok, HasSubstr("window.close()"));
  const std::string& failed = oauth::failure_page();
  EXPECT_THAT(failed, HasSubstr("<title>Quarn</title>"));
  EXPECT_THAT(failed, HasSubstr("Return to Quarn and try again."));
  EXPECT_THAT(failed, ::testing::Not(HasSubstr("Signed in")));
  // Compares what comes before the closing style tag, so a change to the look has to be made to
  // both pages. Without that tag find() gives npos and the whole pages, whose texts differ, would
  // be compared.
  EXPECT_EQ(ok.substr(0, ok.find("</style>")), failed.substr(0, failed.find("</style>")));
}

// Connections that are not the redirect: each is answered (or dropped) and the sign-in goes on.
struct StrayCase {
  const char* name;
  // A case may leave its connection in held, which keeps it open after make returns and while the
  // real redirect is served.
  std::function<std::optional<std::string>(std::uint16_t port, std::unique_ptr<Browser>& held)> make;
  std::optional<std::string> reply;  // what the stray gets; nothing: not looked at
};

TEST_F(LoopbackSignin, StrayConnectionsDoNotEndTheWait) {
  auto request = [](std::string bytes, bool close_sending = false) {
    return [bytes, close_sending](std::uint16_t port, std::unique_ptr<Browser>&) -> std::optional<std::string> {
      Browser b(AF_INET, port);
      b.send(bytes);
      if (close_sending) b.close_sending();
      // Reading to the end means the stray has been answered before the real redirect is sent.
      return b.read_all();
    };
  };
  const std::vector<StrayCase> cases = {
      {"empty, closed at once",
       [](std::uint16_t port, std::unique_ptr<Browser>&) -> std::optional<std::string> {
         Browser b(AF_INET, port);
         b.close();
         return std::nullopt;
       },
       std::nullopt},
      {"speculative, held open without a byte",
       [](std::uint16_t port, std::unique_ptr<Browser>& held) -> std::optional<std::string> {
         // The redirect arrives while this connection is still open and silent, so a server that
         // waited for it before serving others would hold up the sign-in.
         held = std::make_unique<Browser>(AF_INET, port);
         return std::nullopt;
       },
       std::nullopt},
      {"site icon", request("GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n"), kNotFound},
      {"blank first line", request("\r\nGET /?code=late HTTP/1.1\r\n\r\n"), kNotFound},
      {"no line feed, then end of input", request("GARBAGE", true), kNotFound},
      {"callback without code or error", request("GET /?state=abc HTTP/1.1\r\n\r\n"), kNotFound},
      {"code beyond the first 4096 bytes", request("GET /" + std::string(5000, 'a') + "?code=far HTTP/1.1\r\n\r\n"),
       kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningSignin signin(options());
    const std::uint16_t port = signin.port();
    std::unique_ptr<Browser> held;
    const auto stray_reply = c.make(port, held);
    // The two cases without an expected reply did not read one, so there is nothing to compare.
    if (c.reply) {
      EXPECT_EQ(stray_reply, c.reply);
    }
    const std::string reply = visit(port, redirect_request("/?code=real", port));
    EXPECT_EQ(signin.result(), Outcome("id-for-real"));
    EXPECT_EQ(reply, html_response(oauth::success_page()));
    const auto seen = token_.seen();
    // token_ serves the whole loop and keeps the requests of earlier cases, so the last one is
    // looked at rather than the count.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().code, "real");
  }
}

TEST_F(LoopbackSignin, DropsASilentConnectionAfterItsOwnLimit) {
  oauth::SigninOptions o = options();
  // Far below the 30 seconds allowed for the whole sign-in, so the drop has to come from this
  // limit.
  o.connection_limit = 300ms;
  RunningSignin signin(o);
  const std::uint16_t port = signin.port();
  Browser silent(AF_INET, port);
  ASSERT_TRUE(silent.connected());
  // Blocks until the limit has passed and the connection is answered, so the redirect that follows
  // meets a server that has already given up on the silent one.
  EXPECT_EQ(silent.read_all(), kNotFound);
  visit(port, redirect_request("/?code=after", port));
  EXPECT_EQ(signin.result(), Outcome("id-for-after"));
}

TEST_F(LoopbackSignin, ConsentRefusalEndsTheCallAtOnceWithoutAReply) {
  RunningSignin signin(options());
  const std::uint16_t port = signin.port();
  // An error parameter ends the wait, unlike a redirect with neither code nor error, which gets a
  // 404 and leaves the sign-in running.
  const std::string reply = visit(port, redirect_request("/?error=access_denied&state=", port));
  EXPECT_EQ(signin.result(), std::unexpected(std::string("no authorization code in redirect")));
  // The connection closes without a byte: neither the failure page nor a 404 is sent.
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(token_.seen().empty());
}

TEST_F(LoopbackSignin, TimesOutAndClosesTheListeners) {
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool hold_silent_connection;
  };
  // The second case allows 3 seconds because its connection has to be made before the limit runs
  // out.
  const std::vector<Case> cases = {{"nobody connects", 300ms, false}, {"a silent connection is open", 3s, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oauth::SigninOptions o = options();
    o.limit = c.limit;
    // Longer than either limit above, so an open connection cannot be what ends the wait: the
    // overall limit has to cut it short.
    o.connection_limit = kGenerous;
    RunningSignin signin(o);
    const std::uint16_t port = signin.port();
    std::unique_ptr<Browser> silent;
    if (c.hold_silent_connection) silent = std::make_unique<Browser>(AF_INET, port);
    EXPECT_EQ(signin.result(), std::unexpected(std::string("timed out waiting for Google sign-in")));
    if (silent) {
      // The timeout closes the waiting connection without the 404 that its own limit would have
      // produced.
      EXPECT_EQ(silent->read_all(), "");
    }
    // The call has returned by now, so a refused connect shows that the listener was closed before
    // the answer and not some time after.
    Browser late(AF_INET, port);
    EXPECT_FALSE(late.connected());
    EXPECT_EQ(late.error(), ECONNREFUSED);
    EXPECT_TRUE(token_.seen().empty());
  }
}

TEST_F(LoopbackSignin, AnOpenerFailureEndsTheCallWithItsText) {
  oauth::SigninOptions o = options();
  o.open_browser = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("xdg-open: no method available"));
  };
  // Called on the test's own thread, since RunningSignin would put its own opener in place of this
  // one.
  EXPECT_EQ(oauth::sign_in(kClientId, o), std::unexpected(std::string("xdg-open: no method available")));
}

// ---------------------------------------------------------------------------------------------
// The command row

// The shell as the command sees it, handing the consent address to the test.
class OpenerApp : public testing::FakeApp {
 public:
  std::expected<void, std::string> open_url(std::string_view url) override {
    // The base class does its part before set_value lets the test go on, so the test does not run
    // ahead of it.
    auto recorded = FakeApp::open_url(url);
    url_.set_value(std::string(url));
    return recorded;
  }
  // A promise gives out its future once, so call this once for each app. It also takes a single
  // value, so an app can open one address.
  std::future<std::string> opened() { return url_.get_future(); }

 private:
  std::promise<std::string> url_;
};

TEST(OauthCommand, OpensGooglesConsentPageAndAnswersTheFlowsError) {
  OpenerApp app;
  auto opened = app.opened();
  // The command answers only when the flow is over, so it runs on a thread of its own while the
  // test plays the browser. answer is declared after app and waits when destroyed, so app outlives
  // the call.
  auto answer = std::async(std::launch::async, [&app] {
    return testing::call(app, oauth_commands(), "oauth_google_signin", Json{{"clientId", "web-client"}});
  });
  ASSERT_EQ(opened.wait_for(kGenerous), std::future_status::ready);
  const std::string url = opened.get();
  EXPECT_THAT(url, StartsWith(std::string(settings::kGoogleAuthBase) +
                              "/o/oauth2/v2/auth?client_id=web-client&response_type=code&"));
  const auto port = static_cast<std::uint16_t>(std::stoi(match(url, "redirect_uri=http://localhost:([0-9]+)&")));
  // This table runs with the program's own options, token endpoint included. Refusing consent ends
  // the flow before a token request is made.
  visit(port, redirect_request("/?error=access_denied", port));
  ASSERT_EQ(answer.wait_for(kGenerous), std::future_status::ready);
  EXPECT_EQ(answer.get(), std::unexpected(std::string("no authorization code in redirect")));
}

TEST(OauthCommand, RefusesAMissingOrNonTextClientIdBeforeOpeningTheBrowser) {
  // Errors are matched by their start, which leaves the wording after the colon open in the null
  // case.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(),
       "invalid args `clientId` for command `oauth_google_signin`: command oauth_google_signin missing required key "
       "clientId"},
      {Json{{"clientId", 5}},
       "invalid args `clientId` for command `oauth_google_signin`: invalid type: integer `5`, "
       "expected a string"},
      {Json{{"clientId", nullptr}}, "invalid args `clientId` for command `oauth_google_signin`: "},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args.dump());
    testing::FakeApp app;
    const Result answer = testing::call(app, oauth_commands(), "oauth_google_signin", args);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), StartsWith(error));
    // Arguments are decoded before the flow starts, so a bad client id must not leave a consent
    // page open in the browser.
    EXPECT_TRUE(app.opened.empty());
  }
}

TEST(OauthCommand, AnswersAnObjectHoldingOnlyTheIdToken) {
  FakeTokenEndpoint token([](const std::string&) {
    return FakeTokenEndpoint::Reply{200, R"({"id_token":"id.from.google","access_token":"x","scope":"openid"})"};
  });
  // The table takes a function that makes the options from the app. Starting from program_options
  // and changing only the token endpoint keeps the rest as the program has it, which the client
  // secret check at the end relies on.
  const auto table = oauth_commands([&token](platform::App& app) {
    oauth::SigninOptions o = oauth::program_options(app);
    o.token_endpoint = token.url();
    return o;
  });
  OpenerApp app;
  auto opened = app.opened();
  auto answer = std::async(std::launch::async, [&app, &table] {
    return testing::call(app, table, "oauth_google_signin", Json{{"clientId", "web-client"}});
  });
  ASSERT_EQ(opened.wait_for(kGenerous), std::future_status::ready);
  const std::string url = opened.get();
  const auto port = static_cast<std::uint16_t>(std::stoi(match(url, "redirect_uri=http://localhost:([0-9]+)&")));
  visit(port, redirect_request("/?code=c", port));
  ASSERT_EQ(answer.wait_for(kGenerous), std::future_status::ready);
  // The endpoint also sent access_token and scope. Comparing the whole object shows that neither
  // is passed on to the page.
  EXPECT_EQ(answer.get(), Result(Json{{"idToken", "id.from.google"}}));
  EXPECT_EQ(token.seen().at(0).client_secret, settings::kOAuthClientSecret);
}

}  // namespace
}  // namespace quarn
