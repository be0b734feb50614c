/*
 * Finds, fetches, checks and installs a newer build of the running program, and can then start it
 * in this process's place. Updater::make parses the configured version and public key, so an
 * Updater exists only with both valid. check asks the endpoints for a newer version and returns an
 * Update, which download turns into package bytes held in memory. install does not call verify, so
 * the caller runs verify on those bytes first and stops on an error. install and restart share the
 * program path and arguments recorded at start-up.
 */
#include "platform/updater.h"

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
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/updater_transfer.h"

namespace quarn::platform::updater {
namespace {

// The feed is read as a whole; key order plays no part in it.
using Document = nlohmann::json;

constexpr const char* kFacility = "quarn-updater";

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// Case is ignored, so a caller's "user-agent" keeps the default "User-Agent" from being added. The
// length test comes first because the loop indexes both names by the size of key.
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
  if (it == feed.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(std::format("the update feed's `{}` is not a text", key));
  return it->get<std::string>();
}

struct PackageEntry {
  std::string url;
  std::string signature;
};

// Both texts must be there: an object with a url but no signature counts as no entry at all.
std::optional<PackageEntry> entry_of(const Document& object) {
  if (!object.is_object()) return std::nullopt;
  const auto url = object.find("url");
  const auto signature = object.find("signature");
  if (url == object.end() || signature == object.end() || !url->is_string() || !signature->is_string())
    return std::nullopt;
  return PackageEntry{url->get<std::string>(), signature->get<std::string>()};
}

// Tries the target's own entry under `platforms`, then url and signature at the top level of the
// feed. A missing or incomplete platform entry leads to the fallback, not to an error.
std::optional<PackageEntry> package_for(const Document& feed, const std::string& target) {
  if (const auto platforms = feed.find("platforms"); platforms != feed.end() && platforms->is_object()) {
    if (const auto entry = platforms->find(target); entry != platforms->end())
      if (auto found = entry_of(*entry)) return found;
  }
  return entry_of(feed);
}

// write may take only part of the data, so the view shrinks until it is empty: of 10 bytes, a
// first write of 4 leaves 6 for the next. EINTR means nothing was written, and the call is
// repeated.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ProgramImage read_program_image() {
  ProgramImage image;
  std::error_code ec;
  image.path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) image.path.clear();
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // Each argument ends in a NUL: "a", NUL, NUL, "b", NUL gives "a", "" and "b", so empty arguments
  // survive. If the last NUL is missing, end is npos and substr stops at the end of the text.
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    image.args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return image;
}

// Recorded during static initialisation, before main: by the time an update is installed the file at
// /proc/self/exe may be the one being replaced.
[[maybe_unused]] const ProgramImage& recorded_at_start = program_image();

}  // namespace

std::expected<Updater, std::string> Updater::make(Config config) {
  auto current = parse_version(config.current_version);
  if (!current) return std::unexpected(std::format("the running version is not valid: {}", current.error()));
  auto key = read_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());
  return Updater(std::move(config), std::move(*current), std::move(*key));
}

// The first usable answer ends the search, also when it says that nothing newer exists. Later
// endpoints are tried only after a failure; if all fail, the caller gets the last one's error.
std::expected<std::optional<Update>, std::string> Updater::check() const {
  std::string last_error = "no update endpoint is configured";
  for (const auto& endpoint : config_.endpoints) {
    auto found = check_one(endpoint);
    if (found) return found;
    last_error = std::move(found.error());
  }
  return std::unexpected(std::move(last_error));
}

std::expected<std::optional<Update>, std::string> Updater::check_one(const std::string& endpoint) const {
  const TransferRequest request = facility_request(endpoint, config_.request, config_, "application/json");
  std::string body;
  const auto head = transfer(request, [&body](std::string_view chunk, const ResponseHead&) { body.append(chunk); });
  if (!head) return std::unexpected(std::format("the update feed could not be fetched: {}", head.error()));
  if (!head->success()) return std::unexpected(std::format("the update feed answered {}", status_text(head->status)));

  Document feed;
  try {
    feed = Document::parse(body);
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
  if (*date_text) {
    auto parsed = parse_rfc3339(**date_text);
    if (!parsed) return std::unexpected(std::format("the update feed's `pub_date`: {}", parsed.error()));
    pub_date = *parsed;
  }
  // Because this test runs before the comparison, a feed without a package for this platform is an
  // error even if its version is not newer.
  auto package = package_for(feed, config_.target);
  if (!package) return std::unexpected(std::format("the update feed has no package for platform {}", config_.target));

  // Only a strictly greater version counts: at 1.4.0, a feed with 1.4.0 or 1.3.9 gives nullopt and
  // one with 1.5.0 gives an Update.
  if (compare(*version, current_) != std::strong_ordering::greater) return std::nullopt;
  return Update{.version = version->text(),
                .current_version = config_.current_version,
                .notes = std::move(*notes),
                .pub_date = pub_date,
                .download_url = std::move(package->url),
                .signature = std::move(package->signature),
                .request = config_.request};
}

std::expected<std::string, std::string> Updater::download(const Update& update, const ChunkObserver& on_chunk) const {
  const TransferRequest request =
      facility_request(update.download_url, update.request, config_, "application/octet-stream");

  std::string package;
  std::uint64_t downloaded = 0;
  // The observer gets the total including the present chunk: chunks of 100 and 50 bytes report
  // 100, then 150. It must cope with an empty total, which is what a response without
  // Content-Length gives.
  const auto head = transfer(request, [&](std::string_view chunk, const ResponseHead& response) {
    downloaded += chunk.size();
    const auto total = response.content_length ? parse_content_length(*response.content_length) : std::nullopt;
    on_chunk(downloaded, total);
    package.append(chunk);
  });
  if (!head) return std::unexpected(head.error());
  if (!head->success())
    return std::unexpected(std::format("`Download request failed with status: {}`", status_text(head->status)));
  return package;
}

std::expected<void, std::string> Updater::verify(std::string_view package, std::string_view signature) const {
  return verify_signature(key_, package, signature);
}

std::expected<void, std::string> Updater::install(std::string_view package) const {
  const std::filesystem::path target = config_.install_path.empty() ? program_image().path : config_.install_path;
  if (target.empty()) return std::unexpected(std::string("cannot install the update: the program's path is unknown"));
  const std::filesystem::path dir = target.parent_path();
  const auto fail = [&dir](int code) {
    return std::unexpected(std::format("cannot install the update in {}: {}", dir.string(), os_error(code)));
  };

  // The temporary lies in the target's own folder because rename cannot cross file systems.
  // mkstemp replaces the six X in place, so temp has to be writable and afterwards holds the real
  // name.
  std::string temp = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  // code is passed by value, so errno is read before close and unlink can change it.
  const auto abandon = [&temp, fd, &fail](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(code);
  };
  if (!write_all(fd, package)) return abandon(errno);
  // The bytes are forced to disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fsync(fd) != 0) return abandon(errno);
  // The new program keeps the old one's permission bits, executable in any case.
  struct stat old {};
  // mkstemp creates the file with mode 0600, so the mode has to be set. An old 0644 becomes 0755
  // and 0700 becomes 0711; with no old file it is 0755.
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? ((old.st_mode & 07777) | 0111) : 0755;
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  // Linux releases the descriptor even when close fails, so abandon, which would close it a second
  // time, is not used from here on.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(code);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(code);
  }
  // The rename itself reaches the disk only with its directory.
  if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

// The function-local static is filled on the first call, once even among threads, so static
// initialisers may call this in any order.
const ProgramImage& program_image() {
  static const ProgramImage image = read_program_image();
  return image;
}

std::expected<void, std::string> restart() {
  const ProgramImage& image = program_image();
  if (image.path.empty()) return std::unexpected(std::string("cannot restart: the program's path is unknown"));
  std::vector<std::string> args = image.args;
  if (args.empty()) args.push_back(image.path.string());
  // argv points into the strings of args, so args must not change before execv, which also needs
  // the closing null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Nothing of this run may leak into the next: every descriptor closes on exec (they stay usable
  // here should exec fail).
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    if (DIR* fds = ::opendir("/proc/self/fd")) {
      while (const dirent* entry = ::readdir(fds)) {
        // The names "." and ".." give 0 from atoi, so the test for fd > 2 skips them along with
        // the three standard streams.
        const int fd = std::atoi(entry->d_name);
        if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      ::closedir(fds);
    }
  }
  // The signal mask survives exec; without this, signals blocked in the calling thread would stay
  // blocked in the new program.
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(image.path.c_str(), argv.data());
  // execv returns only on failure, so reaching this line is itself the error. By then this
  // thread's signal mask has been emptied and stays so.
  return std::unexpected(std::format("cannot restart {}: {}", image.path.string(), os_error(errno)));
}

}  // namespace quarn::platform::updater
