/*
 * Carries an update from feed to installed file. make() parses the running version and the key
 * once; check() tries the feed addresses and yields a release only if it is newer; download(),
 * verify() and install() then work on a package held in memory. The steps do not check that the
 * earlier ones ran, so the caller keeps the order. Both kinds of request are put together in one
 * place and sent through transfer(), and failures travel back as texts.
 */
#include "updates/updater.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <format>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/text/json_read.h"
#include "platform/self_replace.h"
#include "updates/updater_transfer.h"

namespace quarn::updater {
namespace {

// The feed is read as a whole, to the end of its text (a NUL is no end).
using Document = Json;

constexpr const char* kFacility = "quarn-updater";

// Header names are compared without regard to case, as HTTP treats them, so a configured "accept"
// keeps the default "Accept" from being added beside it. The casts are needed because tolower() is
// undefined for negative char values.
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return true;
  }
  return false;
}

// For version 1.2.3 this gives "quarn-updater/1.2.3".
std::string user_agent(const Config& config) { return std::format("{}/{}", kFacility, config.current_version); }

// One request of the facility: the caller's settings, the stall limit and roots of the facility, and
// its own Accept and User-Agent unless the settings name them.
TransferRequest facility_request(const std::string& url, const RequestSettings& settings, const Config& config,
                                 const char* accept) {
  TransferRequest request{.url = url,
                          .headers = settings.headers,
                          .stall_limit = config.stall_limit,
                          .timeout = settings.timeout,
                          .proxy = settings.proxy,
                          .ca_pem = config.ca_pem};
  if (!has_header(request.headers, "Accept")) request.headers.emplace_back("Accept", accept);
  if (!has_header(request.headers, "User-Agent")) request.headers.emplace_back("User-Agent", user_agent(config));
  return request;
}

// The text of an optional feed field: absent and null are nothing; any other non-text is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const Document& feed, const char* key) {
  const auto it = feed.find(key);
  // Success without a value means the field was absent or null; the error side is kept for a field
  // of the wrong type, so callers check both layers.
  if (it == feed.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(std::format("the update feed's `{}` is not a text", key));
  return it->get<std::string>();
}

struct PackageEntry {
  std::string url;
  std::string signature;
};

// An entry counts only with both fields as texts. Anything less is "no entry" instead of an error,
// which lets package_for() go on looking.
std::optional<PackageEntry> entry_of(const Document& object) {
  if (!object.is_object()) return std::nullopt;
  const auto url = object.find("url");
  const auto signature = object.find("signature");
  if (url == object.end() || signature == object.end() || !url->is_string() || !signature->is_string())
    return std::nullopt;
  return PackageEntry{url->get<std::string>(), signature->get<std::string>()};
}

// An incomplete entry under `platforms` does not end the search: if it has a `url` but no
// `signature`, a complete pair at the top level is used instead. The two places are never mixed.
std::optional<PackageEntry> package_for(const Document& feed, const std::string& target) {
  if (const auto platforms = feed.find("platforms"); platforms != feed.end() && platforms->is_object()) {
    if (const auto entry = platforms->find(target); entry != platforms->end())
      if (auto found = entry_of(*entry)) return found;
  }
  return entry_of(feed);
}

}  // namespace

std::expected<Updater, std::string> Updater::make(Config config) {
  auto current = parse_version(config.current_version);
  // Checked here so that check() can compare against a parsed version and verify() can use a
  // parsed key.
  if (!current) return std::unexpected(std::format("the running version is not valid: {}", current.error()));
  auto key = read_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());
  return Updater(std::move(config), std::move(*current), std::move(*key));
}

std::expected<std::optional<Update>, std::string> Updater::check() const {
  // Stays the answer when the endpoint list is empty, as for an updater made only to download and
  // install.
  std::string last_error = "no update endpoint is configured";
  for (const auto& endpoint : config_.endpoints) {
    auto found = check_one(endpoint);
    // "Nothing newer" is a success too and ends the loop; only a failure moves on to the next
    // address. With two addresses, if the first is unreachable and the second offers no newer
    // version, the result is empty and the first error is dropped.
    if (found) return found;
    last_error = std::move(found.error());
  }
  return std::unexpected(std::move(last_error));
}

// The feed is validated in full before versions are compared, so a bad date or a missing package
// for this platform is an error even when the feed offers nothing newer.
std::expected<std::optional<Update>, std::string> Updater::check_one(const std::string& endpoint) const {
  const TransferRequest request = facility_request(endpoint, config_.request, config_, "application/json");
  std::string body;
  const auto head = transfer(request, [&body](std::string_view chunk, const ResponseHead&) { body.append(chunk); });
  if (!head) return std::unexpected(std::format("the update feed could not be fetched: {}", head.error()));
  // The body has been collected whatever the status was; it is parsed only if the status means
  // success.
  if (!head->success()) return std::unexpected(std::format("the update feed answered {}", status_text(head->status)));

  Document feed;
  // The parser reports malformed text by throwing; the exception is turned into an error text
  // here, so check() can try the next address.
  try {
    feed = text::parse_json_or_throw(body);
  } catch (const Document::exception& e) {
    return std::unexpected(std::format("the update feed is not valid JSON: {}", e.what()));
  }
  if (!feed.is_object()) return std::unexpected(std::string("the update feed is not a JSON object"));

  const auto version_field = feed.find("version");
  if (version_field == feed.end() || !version_field->is_string())
    return std::unexpected(std::string("the update feed has no `version` text"));
  auto version = parse_version(version_field->get<std::string>());
  if (!version) return std::unexpected(std::format("the update feed's version: {}", version.error()));
  auto notes = optional_text(feed, "notes");
  if (!notes) return std::unexpected(notes.error());
  const auto date_text = optional_text(feed, "pub_date");
  if (!date_text) return std::unexpected(date_text.error());
  std::optional<DateTime> pub_date;
  // The outer layer was checked above, so this asks whether there is a date at all. Without one
  // pub_date stays empty, which is no error.
  if (*date_text) {
    auto parsed = parse_rfc3339(**date_text);
    if (!parsed) return std::unexpected(std::format("the update feed's `pub_date`: {}", parsed.error()));
    pub_date = *parsed;
  }
  auto package = package_for(feed, config_.target);
  if (!package) return std::unexpected(std::format("the update feed has no package for platform {}", config_.target));

  // Equal counts as not newer, and build metadata plays no part: a feed with 1.2.3+b offers
  // nothing to a running 1.2.3+a, while a running 1.2.3-beta.1 is offered 1.2.3.
  if (compare(*version, current_) != std::strong_ordering::greater) return std::nullopt;
  // The request settings travel with the release, since download() takes them from the update and
  // not from its own config.
  return Update{.version = version->text(),
                .current_version = config_.current_version,
                .notes = std::move(*notes),
                .pub_date = pub_date,
                .download_url = std::move(package->url),
                .signature = std::move(package->signature),
                .request = config_.request};
}

// The whole package is gathered in memory, because the signature covers all of it and nothing
// should be written before that has been checked.
std::expected<std::string, std::string> Updater::download(const Update& update, const ChunkObserver& on_chunk) const {
  const TransferRequest request =
      facility_request(update.download_url, update.request, config_, "application/octet-stream");

  std::string package;
  std::uint64_t downloaded = 0;
  const auto head = transfer(request, [&](std::string_view chunk, const ResponseHead& response) {
    downloaded += chunk.size();
    // Read from the response head that comes with the chunk. A missing or malformed length only
    // leaves the total unknown; the download goes on.
    const auto total = response.content_length ? parse_content_length(*response.content_length) : std::nullopt;
    on_chunk(downloaded, total);
    package.append(chunk);
  });
  if (!head) return std::unexpected(head.error());
  // A completed transfer can still carry an error page; its body is dropped here and not returned
  // as a package.
  if (!head->success())
    return std::unexpected(std::format("`Download request failed with status: {}`", status_text(head->status)));
  return package;
}

// The result is not remembered, so the caller must pass the same bytes to install() and only after
// success here.
std::expected<void, std::string> Updater::verify(std::string_view package, std::string_view signature) const {
  return verify_signature(key_, package, signature);
}

std::expected<void, std::string> Updater::install(std::string_view package) const {
  // A configured path wins; otherwise the running program's own path is used, which may be unknown
  // and is then refused before anything is written.
  const std::filesystem::path target = config_.install_path.empty() ? program_image().path : config_.install_path;
  if (target.empty()) return std::unexpected(std::string("cannot install the update: the program's path is unknown"));
  return platform::install_over(target, package);
}

}  // namespace quarn::updater
