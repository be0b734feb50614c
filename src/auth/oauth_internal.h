// The parts of one Google sign-in call (see oauth.h): the loopback listeners that catch the browser's
// redirect, the token exchange and the pages the browser is shown. Only the oauth module and its tests
// include this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::oauth {

// How much of a browser connection is looked at to find its first line.
inline constexpr std::size_t kRequestBytes = 4096;

inline constexpr const char* kTimedOut = "timed out waiting for Google sign-in";
inline constexpr const char* kNoCode = "no authorization code in redirect";
inline constexpr const char* kMissingIdToken = "token response missing id_token";

// The answer to any browser request that is not the redirect (a site icon, a stray local client).
inline constexpr std::string_view kNotFoundResponse =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The first line of received request bytes: the text before the first line feed without a carriage
// return right before it, or all of it; invalid UTF-8 becomes U+FFFD.
std::string first_line(std::string_view received);

// The decoded value of query parameter `key` of a request's first line (the rules of extract_code).
std::optional<std::string> query_value(std::string_view first_line, std::string_view key);

// The consent address: the endpoint, then the fixed query with the three values inserted verbatim.
std::string authorization_url(std::string_view endpoint, std::string_view client_id, std::string_view redirect_uri,
                              std::string_view challenge);

// The pages the browser gets once the sign-in is decided, and the full HTTP response around one.
const std::string& success_page();
const std::string& failure_page();
std::string page_response(std::string_view page);

// The listeners of one call: 127.0.0.1 on a port the system picks and, when it can be bound, [::1] on
// the same port. Owns every connection the browser makes; all are closed when it is destroyed.
// Not thread-safe: one thread uses it from open() to destruction.
class Loopback {
 public:
  // Binds the listeners. Fails with the system's text when 127.0.0.1 cannot be bound; a failure on
  // [::1] only leaves that listener out.
  static std::expected<std::unique_ptr<Loopback>, std::string> open();
  ~Loopback();
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  std::uint16_t port() const;
  bool has_ipv6() const;

  // Accepts on both listeners until a connection's first line carries a code (answered) or an error
  // (kNoCode), or `limit` passes (kTimedOut). Each connection gets `connection_limit` to send its first
  // line, judged on its first kRequestBytes bytes; any other request is answered kNotFoundResponse and
  // waiting goes on. A failing accept ends the wait with the system's text. Called at most once; the
  // [::1] listener is closed when it returns, the other stays bound, accepting nothing.
  std::expected<std::string, std::string> wait_for_code(std::chrono::milliseconds limit,
                                                        std::chrono::milliseconds connection_limit);

  // Sends `response` on the connection that brought the code, then shuts its sending side and waits
  // briefly for the browser to close it. Write failures are ignored: the sign-in's outcome is decided.
  void answer(std::string_view response);

  struct Impl;  // the listeners and connections; defined where they are used

 private:
  explicit Loopback(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// One token request: the form fields and where to send them.
struct TokenRequest {
  std::string_view endpoint;
  std::string_view client_id;
  std::string_view code;
  std::string_view verifier;
  std::string_view redirect_uri;
  std::string_view client_secret;
  std::string_view ca_pem;  // empty: the compiled-in roots
};

// The form body of a token request, fields in the order the token endpoint documents them:
// client_id, code, code_verifier, grant_type, redirect_uri, client_secret.
std::string token_form(const TokenRequest& request);

// POSTs the form with a client of its own (10 s to connect, 30 s for the whole request) and answers
// the "id_token" text of the JSON response.
std::expected<std::string, std::string> exchange_code(const TokenRequest& request);

}  // namespace quarn::oauth
