// oauth: Google sign-in for a desktop program, by the authorization-code flow for native apps.
//
// One call of sign_in() makes a PKCE pair (S256), listens on a free loopback port (127.0.0.1, and
// [::1] on the same port when the system has it), opens Google's consent page in the user's browser,
// waits for the browser's redirect to that port and exchanges the code it carries at the token
// endpoint. Only the ID token of the token response is kept; it is the call's result.
//
// Every resource belongs to one call: the listeners, the browser's connections, the HTTP client and
// the PKCE pair are released when sign_in() returns, whatever the outcome. Nothing is written to disk
// or logged; the client secret is sent in the token request only.
//
// Error texts of sign_in():
//   "timed out waiting for Google sign-in"   no redirect with a code or an error within the limit
//   "no authorization code in redirect"      the redirect carried an error (the user refused consent)
//   "token response missing id_token"        the token response is JSON without a text "id_token"
//   anything else                            the operating system's, the opener's or the HTTP
//                                            client's own description
//
// Thread safety: the functions share no state; any number of calls may run at once, each on its own
// port. sign_in() blocks its thread for up to the limit plus the token exchange, so it belongs on the
// runtime's blocking pool.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/command.h"
#include "platform/app.h"

namespace quarn::oauth {

// PKCE verifier and its S256 challenge, both unpadded base64url texts of 43 characters.
struct PkcePair {
  std::string verifier;
  std::string challenge;
};

// A fresh pair from 32 bytes of OpenSSL's generator. Fails only when the generator cannot be seeded,
// with OpenSSL's description.
std::expected<PkcePair, std::string> pkce_pair();

// The pair whose verifier encodes `random` (the deterministic half of pkce_pair()).
PkcePair pkce_pair_from(const std::array<std::uint8_t, 32>& random);

// S256 challenge of a verifier: unpadded base64url of SHA-256 over its bytes.
std::string challenge_of(std::string_view verifier);

// The decoded value of the query parameter "code" in the first line of an HTTP request, or nothing.
// The request target is the line's second whitespace-separated piece; its query is scanned in order
// and a piece without "=" ends the scan. "+" decodes to a space, "%" with two hex digits to that byte;
// any other "%" stays. Invalid UTF-8 in the result becomes U+FFFD. An empty value is a code too.
std::optional<std::string> extract_code(std::string_view first_line);

// Where and how a sign-in talks to the outside; the command fills it from the build settings and the
// shell's opener, tests point it at fakes.
struct SigninOptions {
  std::string authorization_endpoint;  // full URL of the consent page, without a query
  std::string token_endpoint;          // full URL of the token request
  std::string client_secret;
  // Hands the consent address to the user's browser; must not wait for the browser.
  std::function<std::expected<void, std::string>(const std::string& url)> open_browser;
  // How long to wait for the redirect, counted from the moment the browser was asked to open.
  std::chrono::milliseconds limit{180'000};
  // How long one browser connection may take to send its first line before it is dropped.
  std::chrono::milliseconds connection_limit{10'000};
  std::string ca_pem;  // roots for an HTTPS token endpoint; empty: the roots compiled into the program
};

// The options of the running program: Google's endpoints and the client secret of the build settings,
// the browser opened through `app`, which must outlive the returned options.
SigninOptions program_options(platform::App& app);

// Runs one sign-in for the OAuth client `client_id` (inserted into the consent address as it is) and
// answers the ID token. See the top of this file for the error texts.
std::expected<std::string, std::string> sign_in(std::string_view client_id, const SigninOptions& options);

}  // namespace quarn::oauth

namespace quarn {

// The sign-in's row of the command table:
//
//   oauth_google_signin  blocking  (clientId)  -> {idToken}
//
// with oauth::program_options.
std::vector<Command> oauth_commands();

// The same row with the options of each call made by `options` (tests point them at fakes).
std::vector<Command> oauth_commands(std::function<oauth::SigninOptions(platform::App&)> options);

}  // namespace quarn
