// The update commands, over the self-update facility of updates/updater.h:
//
//   updater_check                 blocking  (channel)  -> UpdateInfo or null
//   updater_download_and_install  blocking  ()         -> no answer on success (the program restarts);
//                                                         events "updater://progress", "updater://downloaded",
//                                                         "updater://installed"
//   updater_latest_notes          blocking  (channel)  -> LatestNotes
//
// The rows need the PendingUpdate state object (below) in the registry.
//
// Feeds: channel exactly "beta" reads <feed base>/desktop-update/latest-beta.json, any other channel
// <feed base>/desktop-update/latest.json.
//
// `updater_check` remembers the newer release it found in the PendingUpdate state object (a check that
// finds none empties it, a failing one leaves it alone) and answers UpdateInfo {version,
// current_version, notes, pub_date (display text)} or null. `updater_download_and_install` takes the
// remembered release out (failing with "No pending update — run a check first." when there is none),
// downloads it emitting "updater://progress" {downloaded, total} per chunk and then
// "updater://downloaded", verifies and installs it, emits "updater://installed", waits and restarts
// the program, so it never answers after a successful install. `updater_latest_notes` reads the feed
// through the shared HTTP client and answers LatestNotes {version, notes, pub_date} as written,
// without looking at PendingUpdate or comparing versions.
//
// Errors are the facility's or the HTTP client's texts, passed on unchanged, except
// "bad update endpoint: <parser's description>" for a feed address that does not parse.
//
// Thread safety: the commands run as tasks of the blocking pool and may overlap; PendingUpdate's lock
// is held only to fill, empty or take the slot, never across network waits.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/command.h"
#include "platform/guarded.h"
#include "updates/updater.h"

namespace quarn {

// State object: the release found by the latest successful check of this run, or none. Never stored.
struct PendingUpdate {
  Guarded<std::optional<updater::Update>> slot;
};

namespace update {

// Where the commands look and what they do at the end; tests point them at fakes.
struct Options {
  std::string feed_base;                                      // scheme and host, without a trailing "/"
  std::string public_key;                                     // base64 of a minisign public-key file
  std::string current_version;                                // the running version
  std::string ca_pem;                                         // HTTPS roots of the facility's own requests
  std::filesystem::path install_path;                         // empty: the program's own path
  std::chrono::milliseconds stall_limit{60'000};              // no byte for this long ends a transfer
  std::chrono::milliseconds restart_delay{700};               // after "updater://installed"
  std::function<std::expected<void, std::string>()> restart;  // returns only on failure in the program
};

// The running program's options: the build settings, the compiled-in roots, the program's own path
// and updater::restart.
Options program_options();

// The feed address of `channel` under `base`.
std::string feed_url(std::string_view base, std::string_view channel);

// The UpdateInfo answer for `update`: pub_date as display text, null when the feed had none.
Json update_info(const updater::Update& update);

}  // namespace update

// The three rows with update::program_options().
std::vector<Command> updater_commands();
// The same rows with fixed options. If `options.restart` returns success (a test's restart), the
// download command answers null.
std::vector<Command> updater_commands(update::Options options);

}  // namespace quarn
