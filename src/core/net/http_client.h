// sync::http_client: the HTTP client shared by content synchronisation, lecture-notes
// synchronisation, the release-notes fetch and the Codeforces calls.
//
// Each call builds an independent client: 10 s to connect, 60 s for a whole request, no header of
// the program's own (no User-Agent), HTTPS verified against the root certificates compiled into the
// program (the operating system's store is not consulted). Tests inject the limits and the roots.
//
// Thread safety: one client serves one thread at a time; build one per task.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::sync {

struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
  std::string body;
  const std::string* header(std::string_view name) const;
};

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds overall_timeout{60'000};
  std::string ca_pem;  // empty: the compiled-in roots
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  // A transport failure answers the library's description (time-outs included); any HTTP status,
  // 4xx and 5xx too, is a response.
  std::expected<HttpResponse, std::string> get(const std::string& url,
                                               const std::vector<std::pair<std::string, std::string>>& headers = {});
  std::expected<HttpResponse, std::string> post(const std::string& url, std::string body,
                                                const std::vector<std::pair<std::string, std::string>>& headers = {});

 private:
  friend std::expected<HttpClient, std::string> http_client(HttpOptions options);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The roots compiled into the program (PEM text).
std::string_view compiled_in_roots();

std::expected<HttpClient, std::string> http_client();
std::expected<HttpClient, std::string> http_client(HttpOptions options);

// Escapes a query value in one pass over its UTF-8 bytes: ASCII letters, digits, "-", "_" and "~"
// stay, every other byte becomes "%XX" in upper-case hex ("/" -> "%2F", "." -> "%2E").
std::string escape_query_value(std::string_view value);

}  // namespace quarn::sync
