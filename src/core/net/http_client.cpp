/*
 * Runs blocking GET and POST requests over one libcurl easy handle and answers either a response
 * or an error text. http_client() builds the client and turns a missing handle into an error; get
 * and post check the handle again and pass control to Impl::perform. That method sets its options
 * afresh, and during the transfer libcurl calls write_header and write_body, which fill the local
 * HttpResponse. Header names are lower-cased as they are stored, which HttpResponse::header relies
 * on.
 */
#include "core/net/http_client.h"
#include "core/net/curl_headers.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

extern "C" {
// Only the addresses of these two symbols matter: the first byte of the bundle and one past its
// last. The length is their difference, so no terminating NUL is needed.
extern const unsigned char quarn_ca_bundle_begin[];
extern const unsigned char quarn_ca_bundle_end[];
}

namespace quarn::sync {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, so each char is taken as
  // unsigned first.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Answers a view into the caller's text, which must outlive it. The back also loses CR and LF,
// because libcurl hands over header lines with their line ending.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl delivers the body in pieces, hence the append. Answering any count other than the one
// received would abort the transfer.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::size_t write_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  // The data has no terminating NUL; its length comes from the arguments alone.
  const std::string_view line(data, size * count);
  // A status line starts the headers of a new response (after a redirect or an interim 1xx): only the
  // final response's headers are kept.
  if (line.starts_with("HTTP/")) {
    headers->clear();
    return size * count;
  }
  const auto colon = line.find(':');
  // The blank line that ends the headers has no colon. It is skipped but still reported as
  // consumed, so the transfer goes on.
  if (colon == std::string_view::npos) return size * count;
  // Splitting at the first colon keeps later ones in the value: "X-Time: 10:20\r\n" is stored as
  // "x-time" and "10:20".
  headers->emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return size * count;
}

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  const std::string wanted = lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == wanted; });
}

}  // namespace

// For a repeated header the first to arrive wins. The pointer leads into this response's own
// vector, so it lasts only while the response lives and its headers are unchanged.
const std::string* HttpResponse::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (key == wanted) return &value;
  return nullptr;
}

struct HttpClient::Impl {
  HttpOptions options;
  CURL* easy = nullptr;
  // curl_easy_cleanup accepts null, which covers a handle that could not be made.
  ~Impl() { curl_easy_cleanup(easy); }

  std::expected<HttpResponse, std::string> perform(const std::string& url, const std::string* body,
                                                   const std::vector<std::pair<std::string, std::string>>& headers);
};

// A null body makes a GET; a non-null one, even empty, makes a POST.
std::expected<HttpResponse, std::string> HttpClient::Impl::perform(
    const std::string& url, const std::string* body, const std::vector<std::pair<std::string, std::string>>& headers) {
  // Reset keeps the handle's connection cache, so requests of one client may reuse connections.
  curl_easy_reset(easy);
  HttpResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string_view roots = options.ca_pem.empty() ? compiled_in_roots() : std::string_view(options.ca_pem);
  // CURL_BLOB_COPY has libcurl duplicate the bytes when the option is set, so the handle keeps no
  // pointer to them.
  curl_blob ca_blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};

  CurlHeaders list;
  for (const auto& [name, value] : headers) {
    // "Name;" is how libcurl sends a header whose value is empty.
    if (!list.add(value.empty() ? name + ";" : name + ": " + value))
      return std::unexpected(std::string("out of memory"));
  }
  if (body != nullptr) {
    // A POST body goes out as the caller labels it, not as a form, and without a 100-continue pause.
    if (!has_header(headers, "Content-Type")) list.add("Content-Type:");
    // A name with a bare colon removes the header libcurl would add itself, unlike the "Name;"
    // form.
    list.add("Expect:");
  }

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for time-outs, which would affect the whole multi-threaded
  // process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  // curl_easy_setopt is variadic and reads a long here, so the cast is required.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.overall_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // An eleventh redirect ends as a transport error, not as a 3xx response.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Only the roots given here are trusted; Debian's libcurl would otherwise also read the system store.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca_blob);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, write_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response.headers);
  if (body != nullptr) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so the body must stay alive until the transfer ends. The
    // explicit size below lets it contain NUL bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }

  const CURLcode rc = curl_easy_perform(easy);
  // The buffers above die with this call; the handle must not keep pointers to them.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    // The buffer was zeroed, so it stays empty when libcurl has no detail to add to the general
    // text.
    if (error_buffer[0] != '\0') text += ": " + std::string(trim(error_buffer));
    return std::unexpected(std::move(text));
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>()) {
  // Must precede curl_easy_init, which relies on the global set-up being done.
  global_init();
  impl_->options = std::move(options);
  impl_->easy = curl_easy_init();
}

// Defaulted here because unique_ptr needs the complete Impl to delete it. A moved-from client
// holds no Impl: it may only be destroyed or assigned to.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

std::expected<HttpResponse, std::string> HttpClient::get(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) {
  if (impl_->easy == nullptr) return std::unexpected(std::string("Failed initialization"));
  return impl_->perform(url, nullptr, headers);
}

std::expected<HttpResponse, std::string> HttpClient::post(
    const std::string& url, std::string body, const std::vector<std::pair<std::string, std::string>>& headers) {
  if (impl_->easy == nullptr) return std::unexpected(std::string("Failed initialization"));
  // The by-value body lives in this frame until perform returns, as the POST options require.
  return impl_->perform(url, &body, headers);
}

std::string_view compiled_in_roots() {
  return std::string_view(reinterpret_cast<const char*>(quarn_ca_bundle_begin),
                          static_cast<std::size_t>(quarn_ca_bundle_end - quarn_ca_bundle_begin));
}

std::expected<HttpClient, std::string> http_client() { return http_client(HttpOptions{}); }

std::expected<HttpClient, std::string> http_client(HttpOptions options) {
  HttpClient client(std::move(options));
  // A first handle that cannot be made means libcurl (or its TLS layer) is unusable in this process.
  if (client.impl_->easy == nullptr) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
  return client;
}

// A space becomes "%20", never "+", and a two-byte character becomes two escapes: C3 A9 gives
// "%C3%A9".
std::string escape_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // Unsigned, so bytes above 0x7F shift to an index of 0-15: 0xC3 gives 12 and 3, hence "C3".
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '_' || byte == '~';
    if (keep) {
      out.push_back(c);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

}  // namespace quarn::sync
