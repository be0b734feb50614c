/*
 * Runs one Google sign-in from start to finish and offers it as a blocking command. The steps
 * depend on each other: the listener must be bound before the consent address is built, because
 * the redirect address contains its port, and the PKCE challenge goes out in that address while
 * its verifier is kept for the token request. The first step to fail ends the call with its error
 * text, and the local objects release what they hold.
 */
#include "auth/oauth.h"

#include <quarn/build_settings.h>

#include <format>
#include <string>

#include "auth/oauth_internal.h"

namespace quarn::oauth {

SigninOptions program_options(platform::App& app) {
  SigninOptions options;
  options.authorization_endpoint = std::string(settings::kGoogleAuthBase) + "/o/oauth2/v2/auth";
  options.token_endpoint = std::string(settings::kGoogleTokenBase) + "/token";
  options.client_secret = settings::kOAuthClientSecret;
  options.open_browser = [&app](const std::string& url) { return app.open_url(url); };
  return options;
}

std::expected<std::string, std::string> sign_in(std::string_view client_id, const SigninOptions& options) {
  const auto pkce = pkce_pair();
  if (!pkce) return std::unexpected(pkce.error());

  auto loopback = Loopback::open();
  if (!loopback) return std::unexpected(loopback.error());
  // The token endpoint refuses a code whose redirect address differs from the consent request's.
  const std::string redirect_uri = std::format("http://localhost:{}", (*loopback)->port());

  const std::string url = authorization_url(options.authorization_endpoint, client_id, redirect_uri, pkce->challenge);
  if (auto opened = options.open_browser(url); !opened) return std::unexpected(opened.error());

  // On a timeout or a refused consent no page is sent, because only a redirect with a code leaves
  // a connection for answer() to write to.
  const auto code = (*loopback)->wait_for_code(options.limit, options.connection_limit);
  if (!code) return std::unexpected(code.error());

  // The request holds views only, so the code, the pair and the redirect address must stay alive
  // until exchange_code() returns.
  auto id_token = exchange_code(TokenRequest{
      .endpoint = options.token_endpoint,
      .client_id = client_id,
      .code = *code,
      .verifier = pkce->verifier,
      .redirect_uri = redirect_uri,
      .client_secret = options.client_secret,
      .ca_pem = options.ca_pem,
  });
  // The browser learns the outcome only now, so a failed exchange is never shown as a success.
  (*loopback)->answer(page_response(id_token ? success_page() : failure_page()));
  return id_token;
}

}  // namespace quarn::oauth

namespace quarn {

std::vector<Command> oauth_commands() { return oauth_commands(oauth::program_options); }

std::vector<Command> oauth_commands(std::function<oauth::SigninOptions(platform::App&)> options) {
  return {
      {"oauth_google_signin", Mode::blocking,
       [options = std::move(options)](Invocation& call) -> Result {
         const std::string client_id = call.args.text("clientId");
         // The options are made anew for each call and live until sign_in() returns, which is long
         // enough for the reference it takes.
         auto id_token = oauth::sign_in(client_id, options(call.app));
         if (!id_token) return std::unexpected(std::move(id_token.error()));
         return Json{{"idToken", std::move(*id_token)}};
       }},
  };
}

}  // namespace quarn
