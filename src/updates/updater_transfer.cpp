/*
 * Runs one GET on a libcurl easy handle and passes the body on piece by piece. A Progress on the
 * stack of transfer is shared by the three libcurl callbacks: on_header fills the response head,
 * on_body tests that head before handing on a chunk, and on_progress watches the time since the
 * last byte. A callback that stops the transfer leaves its reason in Progress. After
 * curl_easy_perform, transfer reads those reasons before libcurl's result code, which would report
 * just a generic abort.
 */
#include "updates/updater_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>

#include "core/net/curl_headers.h"
#include "updates/updater.h"

namespace quarn::updater {
namespace {

// The cast matters: std::isspace is undefined for negative values, which header bytes above 127
// can be. For header lines this also removes the final CRLF.
std::string_view trim_space(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Header names ignore case. Given both ends, std::equal answers false for names of different
// length and does not read past the shorter one.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// State of one transfer. libcurl holds raw pointers to it, so it must stay in place until
// curl_easy_perform returns.
struct Progress {
  const std::function<void(std::string_view, const ResponseHead&)>* on_chunk = nullptr;
  ResponseHead head;
  std::chrono::milliseconds stall_limit{};
  // Starts at construction, so the time spent on connecting counts against the stall limit as
  // well.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  bool refused_status = false;
  bool stalled = false;
  std::exception_ptr fault;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* progress = static_cast<Progress*>(user);
  progress->last_byte = std::chrono::steady_clock::now();
  const std::string_view line = trim_space(std::string_view(data, size * count));
  // Every response (a redirect, an interim 1xx, the final one) starts with its status line.
  if (line.starts_with("HTTP/")) {
    // Drops what an earlier response left behind; otherwise the Content-Length of a redirect could
    // be taken for that of the final response.
    progress->head = ResponseHead{};
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      // Works whatever the length of the version: in "HTTP/1.1 200 OK" and "HTTP/2 200" the code
      // follows the first blank. An unreadable code leaves status 0, which does not count as
      // success.
      const std::string_view code = line.substr(space + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), progress->head.status);
    }
    return size * count;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && same_name(trim_space(line.substr(0, colon)), "content-length"))
    progress->head.content_length = std::string(trim_space(line.substr(colon + 1)));
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* progress = static_cast<Progress*>(user);
  progress->last_byte = std::chrono::steady_clock::now();
  // libcurl does not deliver the body of a redirect it follows, so the head tested here belongs to
  // the final response.
  if (!progress->head.success()) {
    progress->refused_status = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // An exception must not unwind through libcurl; it is thrown again once the transfer has ended.
  try {
    (*progress->on_chunk)(std::string_view(data, size * count), progress->head);
  } catch (...) {
    progress->fault = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

// libcurl calls this regularly even while no data flows, which is what lets a silent connection be
// noticed. A non-zero answer ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* progress = static_cast<Progress*>(user);
  if (std::chrono::steady_clock::now() - progress->last_byte < progress->stall_limit) return 0;
  progress->stalled = true;
  return 1;
}

}  // namespace

std::expected<ResponseHead, std::string> transfer(
    const TransferRequest& request, const std::function<void(std::string_view, const ResponseHead&)>& on_chunk) {
  static std::once_flag once;
  // Calls may run at once, so the global set-up is done a single time and is finished before any
  // of them creates a handle.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));

  CurlHeaders headers;
  // libcurl reads "Name:" with nothing behind it as an order to leave that header out. "Name;" is
  // its notation for sending the header with an empty value.
  for (const auto& [name, value] : request.headers)
    if (!headers.add(value.empty() ? name + ";" : name + ": " + value))
      return std::unexpected(std::string("out of memory"));

  Progress progress;
  progress.on_chunk = &on_chunk;
  progress.stall_limit = request.stall_limit;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_blob roots{const_cast<char*>(request.ca_pem.data()), request.ca_pem.size(), CURL_BLOB_COPY};

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  // libcurl does not copy the list, so `headers` must live until the transfer is over.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // An empty proxy turns off the *_proxy variables of the environment as well.
  curl_easy_setopt(h, CURLOPT_PROXY, request.proxy ? request.proxy->c_str() : "");
  // Limits the whole transfer. Without it a download may take any time, as long as bytes keep
  // arriving within the stall limit.
  if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  // Only the given roots are trusted; Debian's libcurl would otherwise also read the system store.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  if (!request.ca_pem.empty()) curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &progress);
  // Despite its name this switches on_progress on; with the default of 1 it is not called and the
  // stall limit has no effect.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);

  const CURLcode rc = curl_easy_perform(h);
  // The order counts: in these three cases `rc` is an error too, but one that the callbacks
  // caused. A refused status is an answer, not a fault, so its head is returned as a value.
  if (progress.fault) std::rethrow_exception(progress.fault);
  if (progress.stalled) return std::unexpected(std::string(kStalledText));
  if (progress.refused_status) return progress.head;
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    // The buffer starts zeroed and stays empty when libcurl has no details to add; then the
    // general text stands alone.
    if (const std::string_view detail = trim_space(error_buffer); !detail.empty()) text += ": " + std::string(detail);
    return std::unexpected(std::move(text));
  }
  // A response without a body does not reach on_body, so a 404 with an empty body comes through
  // here and is also returned as a head.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  progress.head.status = status;
  return progress.head;
}

}  // namespace quarn::updater
