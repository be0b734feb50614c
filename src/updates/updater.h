// updater: the program's self-update facility — read a release feed, download a package, check its
// minisign signature, and hand it to the platform's self-replace step (platform/self_replace.h), which
// puts it in place of the running program and starts the program again.
//
// Feed: one JSON object with `version` (a semantic version, required), `notes` (text or null),
// `pub_date` (RFC 3339 date-time, text or null) and a package entry {`url`, `signature`} for this
// platform, either inside `platforms` under the platform's name (see current_target()) or at the top
// level. The entry under `platforms` wins when both are present. Other keys are ignored.
//
// Signatures: the public key is the base64 of a minisign public-key file (comment line, then the
// base64 of "Ed" + 8-byte key id + 32-byte Ed25519 key). A package signature is the base64 of a
// `.minisig` file. Only the pre-hashed form ("ED": Ed25519 over the BLAKE2b-512 digest of the package)
// is accepted; the key ids must match, and the global signature over the signature and its trusted
// comment must verify too, so a trusted comment cannot be swapped.
//
// Installation: the package is written to a temporary file in the directory of the install path,
// flushed to disk, made executable and renamed over the install path, so the old program stays whole
// until the new one is complete. The default install path is the program's real path as resolved when
// the program started (a later replacement of the file cannot redirect it).
//
// Network: plain libcurl of its own (not the shared client), http and https only, redirects followed,
// no proxy unless configured, HTTPS checked against the roots given in Config only. No overall limit,
// but a transfer that receives no byte for `stall_limit` ends with kStalledText.
//
// Errors are texts meant for the user (the commands show them unchanged).
//
// Thread safety: an Updater is immutable after make(); any number of threads may use one at once.
// The free functions are pure, except restart() and program_image().
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/self_replace.h"

namespace quarn::updater {

// Semantic version 2.0: precedence ignores the build metadata; a pre-release sorts below its release.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers after "-"
  std::string build;             // text after "+", kept for display only
  std::string text() const;      // canonical form, e.g. "1.2.3-beta.1+abc"
};
// Strict form: no leading "v", no leading zeros in numeric parts.
std::expected<Version, std::string> parse_version(std::string_view text);
std::strong_ordering compare(const Version& a, const Version& b);

// An RFC 3339 date-time as written, offset kept (not converted to UTC).
struct DateTime {
  std::int64_t year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;  // fraction digits beyond the ninth are dropped
  int offset_seconds = 0;        // east of UTC; "Z" and "-00:00" are 0
};
std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);
// "2026-01-05 8:00:00.0 +05:30:00": date, unpadded hour, fraction without trailing zeros (at least one
// digit), offset with seconds.
std::string display_text(const DateTime& when);

// The Content-Length value as a byte count: an unsigned decimal number with at most one leading "+";
// anything else (empty, signs, spaces inside, overflow) is nothing.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// "404 Not Found"; a status without a standard phrase is the number alone.
std::string status_text(long status);

// The platform's name in a feed's `platforms` object, e.g. "linux-x86_64".
std::string current_target();

// A minisign public key: its 8-byte key id and 32-byte Ed25519 key, read from the base64 of a
// public-key file.
struct MinisignKey {
  std::string key_id;
  std::string ed25519;
};
std::expected<MinisignKey, std::string> read_public_key(std::string_view base64_file);

// Checks `package` against the base64 of a .minisig file (see the top of this file).
std::expected<void, std::string> verify_signature(const MinisignKey& key, std::string_view package,
                                                  std::string_view base64_signature);

// Checks that `url` parses as an absolute URL; the parser's description on failure.
std::expected<void, std::string> parse_endpoint(const std::string& url);

// Request settings that the update carries into its download. None is configured in this build.
struct RequestSettings {
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
};

// What check() found.
struct Update {
  std::string version;          // the feed's version in canonical form
  std::string current_version;  // the running version as configured
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::string download_url;
  std::string signature;  // base64 of the .minisig file, as the feed gave it
  RequestSettings request;
};

struct Config {
  std::string current_version;         // semantic version of the running program
  std::string public_key;              // base64 of a minisign public-key file
  std::vector<std::string> endpoints;  // feed addresses, tried in order until one answers
  std::string target = current_target();
  std::chrono::milliseconds stall_limit{60'000};
  std::string ca_pem;                  // PEM roots for HTTPS; empty: only plain HTTP can succeed
  std::filesystem::path install_path;  // empty: program_image().path
  RequestSettings request;
};

inline constexpr const char* kStalledText = "the transfer stalled: no data arrived within the time limit";

class Updater {
 public:
  // Fails when the running version is not a semantic version or the public key cannot be read.
  static std::expected<Updater, std::string> make(Config config);

  // Reads the feed. Nothing when its version is not greater than the running one. Fails when no
  // endpoint answers a readable feed, the feed has no package for this platform or its pub_date is
  // not RFC 3339; the failure of the last endpoint tried is reported (no endpoint: a failure too).
  std::expected<std::optional<Update>, std::string> check() const;

  // GETs the package with Accept "application/octet-stream" (unless the update's headers carry an
  // Accept) and a User-Agent naming the facility. `on_chunk` runs once per arriving chunk, in order,
  // with the bytes received so far and the Content-Length (see parse_content_length), before the
  // chunk is kept. A status outside 200-299 fails with
  //   `Download request failed with status: 404 Not Found`
  // (grave accents included); a transfer fault with libcurl's description or kStalledText.
  using ChunkObserver = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;
  std::expected<std::string, std::string> download(const Update& update, const ChunkObserver& on_chunk) const;

  // Verifies `package` against a base64 .minisig text with the configured key.
  std::expected<void, std::string> verify(std::string_view package, std::string_view signature) const;

  // Puts a verified package in place of the install path (see the top of this file).
  std::expected<void, std::string> install(std::string_view package) const;

  const Config& config() const { return config_; }

 private:
  Updater(Config config, Version current, MinisignKey key)
      : config_(std::move(config)), current_(std::move(current)), key_(std::move(key)) {}
  std::expected<std::optional<Update>, std::string> check_one(const std::string& endpoint) const;
  Config config_;
  Version current_;
  MinisignKey key_;
};

// What the self-replace step of the platform gives the facility.
using platform::program_image;
using platform::ProgramImage;
using platform::restart;

}  // namespace quarn::updater
