// The token request of a sign-in. It has a client of its own rather than the shared one: a shorter
// whole-request limit, and nothing it sends or receives may reach a log.
#include <curl/curl.h>

#include <array>
#include <format>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "auth/oauth_internal.h"
#include "core/net/http_client.h"

namespace quarn::oauth {

namespace {

constexpr long kConnectTimeoutMs = 10'000;
// This limit includes the time to connect: a connection that takes 8 s leaves 22 s for the rest.
constexpr long kRequestTimeoutMs = 30'000;

// One deleter serves both handle types; the pointer's type selects the matching libcurl release
// function.
struct CurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// application/x-www-form-urlencoded serialisation of one value.
void append_form_value(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : value) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside kHex after the
    // shift. As unsigned, "/" (0x2F) splits into 2 and 15 and is written "%2F".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
}

// libcurl may call this several times for one response, so each piece is appended. Returning any
// other count than the one received would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string token_form(const TokenRequest& request) {
  const std::array<std::pair<std::string_view, std::string_view>, 6> fields{{
      {"client_id", request.client_id},
      {"code", request.code},
      {"code_verifier", request.verifier},
      {"grant_type", "authorization_code"},
      {"redirect_uri", request.redirect_uri},
      {"client_secret", request.client_secret},
  }};
  std::string body;
  for (const auto& [name, value] : fields) {
    // The body is empty only before the first field, so "&" separates fields without leading or
    // trailing the form.
    if (!body.empty()) body.push_back('&');
    body += name;
    body.push_back('=');
    append_form_value(body, value);
  }
  return body;
}

std::expected<std::string, std::string> exchange_code(const TokenRequest& request) {
  const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("failed to build the HTTP client for the token request"));
  const std::unique_ptr<curl_slist, CurlFree> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
  if (!headers) return std::unexpected(std::string("failed to build the HTTP client for the token request"));

  // libcurl needs a null-terminated address, which a string_view does not promise.
  const std::string url(request.endpoint);
  const std::string body = token_form(request);
  const std::string_view roots = request.ca_pem.empty() ? sync::compiled_in_roots() : request.ca_pem;
  // curl_blob takes a non-const pointer, hence the cast; with CURL_BLOB_COPY libcurl makes its own
  // copy of the roots.
  curl_blob ca{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
  std::string received;
  std::array<char, CURL_ERROR_SIZE> error{};

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for timeouts, which matters when several sign-ins run on
  // different threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  // Turns off libcurl's default certificate directory, so the roots given above are the ones that
  // count.
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // libcurl keeps this pointer without copying, so body must stay unchanged until the transfer
  // ends. Setting it also makes the request a POST.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());

  if (const CURLcode rc = curl_easy_perform(h); rc != CURLE_OK) {
    // libcurl does not fill the error buffer for every failure; the general text for the result
    // code covers the rest.
    const std::string_view why = error[0] != '\0' ? std::string_view(error.data()) : curl_easy_strerror(rc);
    return std::unexpected(std::format("token request to {} failed: {}", url, why));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // An HTTP error still counts as a completed transfer, so the status is checked separately.
  // Redirects are not followed, so a 302 ends here as a failure too.
  if (status < 200 || status > 299)
    return std::unexpected(std::format("token request to {} failed: HTTP status {}", url, status));

  nlohmann::json parsed;
  try {
    // An empty body is not valid JSON and is reported as a decoding error, not as a missing token.
    parsed = nlohmann::json::parse(received);
  } catch (const nlohmann::json::parse_error& e) {
    return std::unexpected(std::format("error decoding token response body: {}", e.what()));
  }
  if (!parsed.is_object()) return std::unexpected(std::string(kMissingIdToken));
  const auto id_token = parsed.find("id_token");
  // An "id_token" that is null or a number is treated like an absent one, so get() below always
  // finds a string.
  if (id_token == parsed.end() || !id_token->is_string()) return std::unexpected(std::string(kMissingIdToken));
  return id_token->get<std::string>();
}

}  // namespace quarn::oauth
