/*
 * Turns the self-update facility into three commands that pages can call. A check reads the
 * channel's feed and leaves a newer release in the shared PendingUpdate slot; the install command
 * takes it from there, so it needs a successful check before it. The notes command goes its own
 * way through the shared HTTP client and the stricter manifest decoder, and touches no shared
 * state. Each failure ends its command at once and becomes the command's error text.
 */
#include "updates/commands.h"

#include <quarn/build_settings.h>

#include <cstdio>
#include <format>
#include <thread>
#include <utility>

#include "core/net/http_client.h"
#include "core/net/http_status.h"
#include "updates/manifest.h"

namespace quarn {
namespace update {

namespace updater = updater;

// The install path, stall limit and restart delay keep their defaults; the empty install path is
// what makes the facility replace the running program's own file.
Options program_options() {
  Options options;
  options.feed_base = settings::kUpdateFeedBase;
  options.public_key = settings::kUpdatePublicKey;
  options.current_version = settings::kVersion;
  options.ca_pem = std::string(sync::compiled_in_roots());
  options.restart = updater::restart;
  return options;
}

std::string feed_url(std::string_view base, std::string_view channel) {
  return std::format("{}{}", base,
                     channel == "beta" ? "/desktop-update/latest-beta.json" : "/desktop-update/latest.json");
}

// All four keys are present in each answer: a missing note or date is an explicit null, so a page
// need not tell an absent key from an empty one.
Json update_info(const updater::Update& update) {
  Json info = Json::object();
  info["version"] = update.version;
  info["current_version"] = update.current_version;
  info["notes"] = update.notes ? Json(*update.notes) : Json(nullptr);
  info["pub_date"] = update.pub_date ? Json(updater::display_text(*update.pub_date)) : Json(nullptr);
  return info;
}

namespace {

// The facility's updater with `endpoints` in place of any configured ones.
std::expected<updater::Updater, std::string> make_updater(const Options& options, std::vector<std::string> endpoints) {
  // An updater is built afresh for each command, so an unreadable version or public key surfaces
  // here as that command's error, before any request is sent. The platform name is left to
  // Config's default.
  return updater::Updater::make(updater::Config{
      .current_version = options.current_version,
      .public_key = options.public_key,
      .endpoints = std::move(endpoints),
      .stall_limit = options.stall_limit,
      .ca_pem = options.ca_pem,
      .install_path = options.install_path,
      .request = {},
  });
}

// A failed event reaches no page; the update goes on regardless.
void emit(platform::App& app, std::string_view event, const Json& payload) { (void)app.emit(event, payload); }

Result check(Invocation& call, const Options& options) {
  const std::string channel = call.args.text("channel");
  const std::string url = feed_url(options.feed_base, channel);
  // Parsed ahead of any request, so a malformed feed base gets its own error text instead of a
  // transfer fault.
  if (auto parsed = updater::parse_endpoint(url); !parsed)
    return std::unexpected(std::format("bad update endpoint: {}", parsed.error()));
  auto made = make_updater(options, {url});
  if (!made) return std::unexpected(std::move(made.error()));
  auto found = made->check();
  if (!found) return std::unexpected(std::move(found.error()));

  // The slot is touched only after the feed has been read. The failures above return before this
  // point, which is why a failed check keeps the release found earlier.
  auto& pending = call.state<PendingUpdate>();
  if (!found->has_value()) {
    auto slot = pending.slot.lock();
    if (!slot) return std::unexpected(std::move(slot.error()));
    (*slot)->reset();
    return Json(nullptr);
  }
  // The answer is built before the move below, which leaves the strings of the found release
  // unspecified.
  Json info = update_info(**found);
  auto slot = pending.slot.lock();
  if (!slot) return std::unexpected(std::move(slot.error()));
  **slot = std::move(*found);
  return info;
}

Result download_and_install(Invocation& call, const Options& options) {
  std::optional<updater::Update> update;
  {
    auto slot = call.state<PendingUpdate>().slot.lock();
    if (!slot) return std::unexpected(std::move(slot.error()));
    // Taking the release out under the lock means two overlapping calls cannot install the same
    // one: the second finds the slot empty. It is not put back on failure, so after a broken
    // download the page must check again.
    update = std::exchange(**slot, std::nullopt);
  }
  if (!update) return std::unexpected(std::string("No pending update — run a check first."));

  // The feed played its part in the check; this updater only downloads, verifies and installs.
  auto made = make_updater(options, {});
  if (!made) return std::unexpected(std::move(made.error()));

  platform::App& app = call.app;
  // Runs for each arriving chunk. Without a usable Content-Length the total is null and a page can
  // show only the bytes so far.
  auto package = made->download(*update, [&app](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    Json progress = Json::object();
    progress["downloaded"] = downloaded;
    progress["total"] = total ? Json(*total) : Json(nullptr);
    emit(app, "updater://progress", progress);
  });
  if (!package) return std::unexpected(std::move(package.error()));
  emit(app, "updater://downloaded", nullptr);

  // install() does no signature check of its own, so this step must stay ahead of it. The package
  // is still only in memory here, and a refusal leaves the installed program as it was.
  if (auto verified = made->verify(*package, update->signature); !verified) {
    std::fprintf(stderr, "[updater] refused %s: %s\n", update->version.c_str(), verified.error().c_str());
    return std::unexpected(std::move(verified.error()));
  }
  if (auto installed = made->install(*package); !installed) return std::unexpected(std::move(installed.error()));
  emit(app, "updater://installed", nullptr);

  // Gives a page this long, 700 ms by default, to react to the event before the program goes away.
  std::this_thread::sleep_for(options.restart_delay);
  // By now the new program is already in place, so an error here means only that the restart
  // failed, not the installation.
  if (auto restarted = options.restart(); !restarted) return std::unexpected(std::move(restarted.error()));
  return Json(nullptr);
}

Result latest_notes(Invocation& call, const Options& options) {
  const std::string channel = call.args.text("channel");
  const std::string url = feed_url(options.feed_base, channel);
  auto client = sync::http_client();
  if (!client) return std::unexpected(std::move(client.error()));
  auto response = client->get(url);
  if (!response) return std::unexpected(std::format("error sending request for url ({}): {}", url, response.error()));
  // Other statuses go on to the decoder, which turns a body that is no manifest into a decoding
  // error.
  if (response->status >= 400 && response->status <= 599)
    return std::unexpected(sync::status_error(response->status, url));
  auto manifest = decode_raw_manifest(response->body);
  if (!manifest) return std::unexpected(std::format("error decoding response body: {}", manifest.error()));

  Json notes = Json::object();
  notes["version"] = manifest->version;
  notes["notes"] = manifest->notes ? Json(*manifest->notes) : Json(nullptr);
  // The date is passed on as text, unparsed: one that is not RFC 3339 makes a check fail but still
  // shows up here.
  notes["pub_date"] = manifest->pub_date ? Json(*manifest->pub_date) : Json(nullptr);
  return notes;
}

}  // namespace
}  // namespace update

std::vector<Command> updater_commands() { return updater_commands(update::program_options()); }

// Each handler holds its own copy of the options, so the rows stay usable after this call returns.
std::vector<Command> updater_commands(update::Options options) {
  // Every body waits on the network (the download for as long as the package takes).
  return {
      {"updater_latest_notes", Mode::blocking,
       [options](Invocation& call) -> Result { return update::latest_notes(call, options); }},
      {"updater_download_and_install", Mode::blocking,
       [options](Invocation& call) -> Result { return update::download_and_install(call, options); }},
      {"updater_check", Mode::blocking, [options](Invocation& call) -> Result { return update::check(call, options); }},
  };
}

}  // namespace quarn
