#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "support/fake_app.h"
#include "support/loopback_server.h"
#include "updates/commands.h"
#include "updates/updater.h"
#include "updates/updater_test_support.h"

namespace {

using json = quarn::Json;
using quarn::testing::call;
namespace updates = quarn::testing::updates;
namespace updater = quarn::updater;

constexpr const char* kStableFeed = "/desktop-update/latest.json";
constexpr const char* kBetaFeed = "/desktop-update/latest-beta.json";
constexpr const char* kNoPending = "No pending update — run a check first.";

// The maker's site as the update commands see it: feeds and packages on 127.0.0.1, each path
// answering what the test set, every request recorded.
class UpdateSite {
 public:
  // Converts from a braced list, so set(path, {text}) means status 200 with JSON, and {text, 404}
  // changes only the status.
  struct Answer {
    Answer() = default;
    Answer(std::string body, int status = 200, std::string type = "application/json", bool chunked = false)
        : status(status), body(std::move(body)), type(std::move(type)), chunked(chunked) {}
    int status = 200;
    std::string body;
    std::string type = "application/json";
    bool chunked = false;  // no Content-Length; the body goes out in pieces
  };

  UpdateSite() {
    // One catch-all route looks the path up at each request, so a test can change an answer while
    // the server runs.
    http_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Answer answer;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so a request that ends in 404 is seen too.
        requests_.push_back({request.path, request.get_header_value("Accept"), request.get_header_value("User-Agent")});
        const auto it = answers_.find(request.path);
        if (it == answers_.end()) {
          response.status = 404;
          return;
        }
        // Copied out so that the lock is not held while the response is filled in.
        answer = it->second;
      }
      response.status = answer.status;
      if (!answer.chunked) {
        response.set_content(answer.body, answer.type);
        return;
      }
      // httplib calls the provider after this handler has returned, when the local answer is gone,
      // so the lambda shares ownership of the body.
      auto body = std::make_shared<std::string>(answer.body);
      response.set_chunked_content_provider(answer.type, [body](std::size_t offset, httplib::DataSink& sink) {
        // httplib asks again with the offset reached so far. A package of 204800 bytes goes out in
        // 50 pieces of 4096, and the call at offset 204800 ends the body.
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        const std::size_t n = std::min<std::size_t>(4096, body->size() - offset);
        return sink.write(body->data() + offset, n);
      });
    });
    // ASSERT_TRUE cannot be used in a constructor, so a failed start marks the test as failed but
    // does not stop it here.
    EXPECT_TRUE(http_.start());
  }

  std::string base() const { return http_.base(); }
  void set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  struct Seen {
    std::string path, accept, user_agent;
  };
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<Seen> requests_;
  quarn::test_support::LoopbackServer<> http_;  // last: stops serving before what its handler uses goes
};

// The fixed seed gives the same bytes on every run. They cover the full byte range, NUL included,
// so a step that treated the package as text would show up.
std::string random_package(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(generator());
  return bytes;
}

// Each test gets its own site, install folder and app. The keys, the package and its signature are
// made once for the suite and only read by the tests, which alter copies.
class UpdaterCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to last until TearDownTestSuite(), since some tests sign further packages
    // with the keys and pass this path.
    keys_ = std::make_unique<updates::TempDir>();
    signer_ = updates::make_key_pair(keys_->path(), "signer");
    other_ = updates::make_key_pair(keys_->path(), "other");
    package_ = random_package(200 * 1024);
    signature_ = updates::sign(signer_, package_, keys_->path());
  }
  static void TearDownTestSuite() { keys_.reset(); }

  UpdaterCommands() { app_.state().manage(std::make_unique<quarn::PendingUpdate>()); }

  quarn::update::Options options() {
    quarn::update::Options o;
    o.feed_base = site_.base();
    o.public_key = signer_.public_base64();
    o.current_version = "0.3.82";
    // Inside the test's temporary folder, where no file exists until an install writes one; tests
    // of refused updates depend on that.
    o.install_path = program();
    o.restart_delay = std::chrono::milliseconds(0);
    // Counts restarts instead of performing one, and notes how many events had been emitted by
    // then, so that a test can check the order.
    o.restart = [this]() -> std::expected<void, std::string> {
      events_at_restart_ = app_.events_snapshot().size();
      ++restarts_;
      return {};
    };
    return o;
  }
  std::vector<quarn::Command> table() { return quarn::updater_commands(options()); }
  std::filesystem::path program() const { return install_dir_ / "quarn"; }

  // A feed document offering `version` with the package at `package_path` on the site.
  json feed(const std::string& version, const std::string& package_path = "/pkg/quarn",
            const std::string& signature = signature_) {
    // The entry is filed under the target of the machine running the tests. The signature defaults
    // to that of package_, so a test that serves other bytes has to pass a matching one.
    return json{
        {"version", version},
        {"notes", "## " + version},
        {"pub_date", "2026-01-05T08:00:00Z"},
        {"platforms", {{updater::current_target(), {{"url", site_.base() + package_path}, {"signature", signature}}}}}};
  }
  void serve_feed(const char* path, const json& document) { site_.set(path, {document.dump()}); }
  void serve_package(const std::string& body, bool chunked = false) {
    site_.set("/pkg/quarn", {body, 200, "application/octet-stream", chunked});
  }

  quarn::Result check(const std::string& channel = "stable") {
    return call(app_, table(), "updater_check", {{"channel", channel}});
  }
  quarn::Result install() { return call(app_, table(), "updater_download_and_install"); }
  quarn::Result notes(const std::string& channel = "stable") {
    return call(app_, table(), "updater_latest_notes", {{"channel", channel}});
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : app_.events_snapshot()) names.push_back(e.name);
    return names;
  }
  std::vector<json> progress_payloads() {
    std::vector<json> out;
    for (const auto& e : app_.events_snapshot())
      if (e.name == "updater://progress") out.push_back(e.payload);
    return out;
  }

  // Progress events count up chunk by chunk to the package size.
  void expect_progress_to(std::uint64_t size, const json& total) {
    const auto progress = progress_payloads();
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_GE(progress.size(), 2u) << "one event per chunk";
    std::uint64_t previous = 0;
    for (const auto& p : progress) {
      ASSERT_EQ(p.size(), 2u);
      // Strictly greater, starting from 0: an event that repeats a count, or one sent before any
      // byte has arrived, fails here.
      EXPECT_GT(p.at("downloaded").get<std::uint64_t>(), previous);
      previous = p.at("downloaded").get<std::uint64_t>();
      // The total must be the same on each event: the full size when the length is known, null
      // when it is not.
      EXPECT_EQ(p.at("total"), total);
    }
    EXPECT_EQ(previous, size);
  }

  static inline std::unique_ptr<updates::TempDir> keys_;
  static inline updates::KeyPair signer_;
  static inline updates::KeyPair other_;
  static inline std::string package_;
  static inline std::string signature_;

  UpdateSite site_;
  updates::TempDir install_dir_;
  std::atomic<int> restarts_{0};
  std::size_t events_at_restart_ = 0;
  quarn::testing::FakeApp app_;  // last: its tasks end before the rest goes away
};

TEST_F(UpdaterCommands, ChannelChoosesTheFeed) {
  serve_feed(kStableFeed, feed("0.3.90"));
  serve_feed(kBetaFeed, feed("0.4.0-beta.1"));
  // Only the exact text "beta" selects the beta feed. Another case, a trailing space or an empty
  // name falls back to stable, for the check and the notes alike.
  const std::pair<const char*, const char*> cases[] = {
      {"beta", "0.4.0-beta.1"}, {"Beta", "0.3.90"}, {"beta ", "0.3.90"}, {"stable", "0.3.90"}, {"", "0.3.90"},
  };
  for (const auto& [channel, version] : cases) {
    const auto found = check(channel);
    ASSERT_TRUE(found) << channel << ": " << found.error();
    EXPECT_EQ(found->at("version"), version) << '"' << channel << '"';
    const auto latest = notes(channel);
    ASSERT_TRUE(latest) << channel << ": " << latest.error();
    EXPECT_EQ(latest->at("version"), version) << '"' << channel << '"';
  }
}

TEST_F(UpdaterCommands, UpdateInfoShowsThePublicationDate) {
  struct Case {
    json pub_date;  // discarded: the key is left out
    json shown;
  };
  // The shown form has no leading zero on the hour and at least one fraction digit, so 08:00:00
  // becomes 8:00:00.0. The offset is kept, not converted: 08:00 at +05:30 stays 8:00 and does not
  // become 02:30 UTC.
  const Case cases[] = {
      {json(json::value_t::discarded), nullptr},
      {nullptr, nullptr},
      {"2026-01-05T08:00:00Z", "2026-01-05 8:00:00.0 +00:00:00"},
      {"2026-09-04T14:29:13.863Z", "2026-09-04 14:29:13.863 +00:00:00"},
      {"2026-01-05T08:00:00+05:30", "2026-01-05 8:00:00.0 +05:30:00"},
  };
  for (const auto& c : cases) {
    json document = feed("0.4.0");
    // A discarded value marks an absent key, since null is a case of its own: both are shown as
    // null, but they reach the parser differently.
    if (c.pub_date.is_discarded())
      document.erase("pub_date");
    else
      document["pub_date"] = c.pub_date;
    serve_feed(kStableFeed, document);
    const auto found = check();
    ASSERT_TRUE(found) << document.dump() << ": " << found.error();
    EXPECT_EQ(*found,
              (json{{"version", "0.4.0"}, {"current_version", "0.3.82"}, {"notes", "## 0.4.0"}, {"pub_date", c.shown}}))
        << document.dump();
  }
}

TEST_F(UpdaterCommands, FailingCheckLeavesThePendingUpdateButNoNewerReleaseDropsIt) {
  serve_package(package_);
  serve_feed(kStableFeed, feed("0.4.0"));
  ASSERT_TRUE(check());

  // Three feeds offering 0.5.0 fail in turn, for a bad date, a missing package and trailing text.
  // None of them may clear or replace the 0.4.0 found above.
  json bad_date = feed("0.5.0");
  bad_date["pub_date"] = "yesterday";
  serve_feed(kStableFeed, bad_date);
  const auto failed = check();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the update feed's `pub_date`: invalid RFC 3339 date-time: \"yesterday\"");
  json no_package = feed("0.5.0");
  no_package.erase("platforms");
  serve_feed(kStableFeed, no_package);
  ASSERT_FALSE(check());
  EXPECT_EQ(check().error(), "the update feed has no package for platform " + updater::current_target());
  // A NUL does not end the feed: what follows it is trailing text, and the feed is refused.
  site_.set(kStableFeed, {feed("0.5.0").dump() + std::string(1, '\0') + "junk"});
  // The NUL was added as a one-character std::string, because a "\0" literal would count as an
  // empty C string and add nothing.
  const auto trailing = check();
  ASSERT_FALSE(trailing);
  EXPECT_TRUE(trailing.error().starts_with("the update feed is not valid JSON: ")) << trailing.error();

  // The release of the first check is still the one installed.
  ASSERT_TRUE(install());
  EXPECT_EQ(quarn::test_support::read_file(program()), package_);

  // None of these is newer than 0.3.82: the same version, a lower one, one that differs only in
  // build metadata, which semantic versioning ignores, and a pre-release, which sorts before its
  // release.
  for (const char* version : {"0.3.82", "0.3.81", "0.3.82+rebuild", "0.3.82-rc.1"}) {
    // Each round first finds 0.4.0 again, so that there is a pending update for the second check
    // to drop.
    serve_feed(kStableFeed, feed("0.4.0"));
    ASSERT_TRUE(check());
    serve_feed(kStableFeed, feed(version));
    const auto none = check();
    ASSERT_TRUE(none) << version << ": " << none.error();
    // Being up to date is a success with a null answer, not an error.
    EXPECT_EQ(*none, nullptr) << version;
    const auto nothing = install();
    ASSERT_FALSE(nothing) << version;
    EXPECT_EQ(nothing.error(), kNoPending) << version;
  }
}

TEST_F(UpdaterCommands, DownloadEmitsProgressThenInstallsAndRestarts) {
  serve_package(package_);
  serve_feed(kStableFeed, feed("0.4.0"));
  ASSERT_TRUE(check());
  const auto answered = install();
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(*answered, nullptr);

  expect_progress_to(package_.size(), package_.size());
  const auto names = event_names();
  // At least two progress events, then one for the finished download and one for the install.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[names.size() - 2], "updater://downloaded");
  EXPECT_EQ(names.back(), "updater://installed");
  // The bound leaves out the last two names, which were checked above; everything before them has
  // to be progress.
  for (std::size_t i = 0; i + 2 < names.size(); ++i) EXPECT_EQ(names[i], "updater://progress");
  EXPECT_EQ(app_.events_snapshot()[names.size() - 2].payload, nullptr);
  EXPECT_EQ(app_.events_snapshot().back().payload, nullptr);

  EXPECT_EQ(quarn::test_support::read_file(program()), package_);
  EXPECT_EQ(restarts_, 1);
  // Equal counts mean that nothing was emitted after the restart began, when a page might no
  // longer receive it.
  EXPECT_EQ(events_at_restart_, names.size()) << "restart comes after every event";

  // The feed is fetched first, so the last request is the one for the package.
  const auto seen = site_.requests().back();
  EXPECT_EQ(seen.path, "/pkg/quarn");
  EXPECT_EQ(seen.accept, "application/octet-stream");
  EXPECT_THAT(seen.user_agent, ::testing::StartsWith("quarn-updater/"));
}

TEST_F(UpdaterCommands, ProgressTotalFollowsContentLength) {
  // Missing: chunked transfer without a length.
  serve_package(package_, /*chunked=*/true);
  serve_feed(kStableFeed, feed("0.4.0"));
  ASSERT_TRUE(check());
  ASSERT_TRUE(install());
  // Without a length the events still count the bytes, but their total is null.
  expect_progress_to(package_.size(), nullptr);

  // "+123": a length with a plus sign still counts.
  app_.events.clear();
  // Written by hand because the header needs a literal plus sign before the number. The server has
  // to stay alive until the install below has finished.
  quarn::test_support::RawServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: +" +
                                     std::to_string(package_.size()) + "\r\nConnection: close\r\n\r\n" + package_);
  json document = feed("0.4.0");
  // Only the address changes. The bytes are the same, so the signature already in the feed still
  // matches.
  document["platforms"][updater::current_target()]["url"] = raw.url("/pkg/quarn");
  serve_feed(kStableFeed, document);
  ASSERT_TRUE(check());
  const auto answered = install();
  ASSERT_TRUE(answered) << answered.error();
  expect_progress_to(package_.size(), package_.size());
}

TEST_F(UpdaterCommands, PackageEntryAtTheTopLevelOrUnderThisPlatform) {
  site_.set("/pkg/top", {"top-level package", 200, "application/octet-stream"});
  site_.set("/pkg/mine", {"this platform's package", 200, "application/octet-stream"});
  const std::string top_signature = updates::sign(signer_, "top-level package", keys_->path());
  const std::string mine_signature = updates::sign(signer_, "this platform's package", keys_->path());

  // The one platform listed is a different one, so the entry at the top level has to be used. Its
  // address and signature are unusable, and picking it by mistake would fail the install.
  json top_only = {{"version", "0.4.0"},
                   {"url", site_.base() + "/pkg/top"},
                   {"signature", top_signature},
                   {"platforms", {{"windows-x86_64", {{"url", "http://127.0.0.1:1/never"}, {"signature", "x"}}}}}};
  json both = top_only;
  both["platforms"][updater::current_target()] = {{"url", site_.base() + "/pkg/mine"}, {"signature", mine_signature}};
  // With both entries present, the one for this platform wins. Both cases install to the same
  // path, so the second also shows that an existing program is replaced.
  const std::pair<json, const char*> cases[] = {{top_only, "top-level package"}, {both, "this platform's package"}};
  for (const auto& [document, installed] : cases) {
    serve_feed(kStableFeed, document);
    ASSERT_TRUE(check());
    const auto answered = install();
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(quarn::test_support::read_file(program()), installed);
  }
}

TEST_F(UpdaterCommands, SecondDownloadWithoutACheckFindsNothingPending) {
  serve_package(package_);
  serve_feed(kStableFeed, feed("0.4.0"));
  ASSERT_TRUE(check());
  ASSERT_TRUE(install());
  // The first install used the pending update up. The feed still offers 0.4.0, but install() does
  // not look there.
  const auto second = install();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kNoPending);
  EXPECT_EQ(restarts_, 1);
}

TEST_F(UpdaterCommands, NotFoundPackageFailsWithTheStatusBetweenGraveAccents) {
  serve_feed(kStableFeed, feed("0.4.0", "/pkg/gone"));
  ASSERT_TRUE(check());
  const auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "`Download request failed with status: 404 Not Found`");
  // The status is checked before any body is counted, so an error page produces no progress
  // events.
  EXPECT_THAT(event_names(), ::testing::IsEmpty());
  // A failed download uses the pending update up as well; trying again takes a new check.
  const auto again = install();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), kNoPending);
}

TEST_F(UpdaterCommands, BadSignatureIsRefusedAfterTheDownloadAndNothingIsInstalled) {
  std::string tampered = package_;
  // Flips one bit in the middle. The size stays the same, so the download completes and only the
  // signature can tell.
  tampered[tampered.size() / 2] ^= 0x40;
  // A valid signature over the right bytes, but made with a key other than the one in options(),
  // which has its own error text.
  const std::string wrong_key = updates::sign(other_, package_, keys_->path());
  const std::tuple<const char*, std::string, std::string, const char*> cases[] = {
      {"tampered", tampered, signature_, "signature verification failed: the update does not match its signature"},
      {"wrong key", package_, wrong_key, "the update was signed with a different key than the configured one"},
  };
  for (const auto& [name, body, signature, error] : cases) {
    // Both cases share one app, so the events of the first must not count for the second.
    app_.events.clear();
    serve_package(body);
    serve_feed(kStableFeed, feed("0.4.0", "/pkg/quarn", signature));
    ASSERT_TRUE(check());
    const auto refused = install();
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), error) << name;
    const auto names = event_names();
    ASSERT_FALSE(names.empty()) << name;
    // The check comes after the download, so "downloaded" is still emitted; "installed" must not
    // follow it.
    EXPECT_EQ(names.back(), "updater://downloaded") << name;
    EXPECT_FALSE(std::filesystem::exists(program())) << name;
  }
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdaterCommands, ServerThatStopsSendingEndsTheTransfer) {
  auto o = options();
  // Far below the 120 seconds the server holds the connection, so it is the client's own limit
  // that ends the transfer. The server's destructor cuts its hold short, and the test does not
  // wait for it.
  o.stall_limit = std::chrono::milliseconds(1000);
  const auto commands = quarn::updater_commands(o);
  // The header promises 204800 bytes and the body stops after 102400.
  const std::string half = package_.substr(0, package_.size() / 2);
  quarn::test_support::RawServer stalled(
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package_.size()) + "\r\n\r\n" + half,
      std::chrono::seconds(120));

  json document = feed("0.4.0");
  document["platforms"][updater::current_target()]["url"] = stalled.url("/pkg/quarn");
  serve_feed(kStableFeed, document);
  ASSERT_TRUE(call(app_, commands, "updater_check", {{"channel", "stable"}}));
  const auto failed = call(app_, commands, "updater_download_and_install");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), updater::kStalledText);
  const auto progress = progress_payloads();
  ASSERT_FALSE(progress.empty());
  // The bytes that arrived before the stall were all reported, so the count ends at half the
  // package.
  EXPECT_EQ(progress.back().at("downloaded"), half.size());
  EXPECT_THAT(event_names(), ::testing::Not(::testing::Contains("updater://downloaded")));
  EXPECT_FALSE(std::filesystem::exists(program()));

  // A feed that stops sending ends the check the same way.
  quarn::test_support::RawServer stalled_feed("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"version\":",
                                              std::chrono::seconds(120));
  // RawServer gives the same answer whatever path is asked for, so the feed's path can simply be
  // added to this base.
  o.feed_base = stalled_feed.url("");
  const auto check_failed = call(app_, quarn::updater_commands(o), "updater_check", {{"channel", "stable"}});
  ASSERT_FALSE(check_failed);
  EXPECT_EQ(check_failed.error(), std::string("the update feed could not be fetched: ") + updater::kStalledText);
}

TEST_F(UpdaterCommands, UnparsableFeedAddress) {
  auto o = options();
  // The bracket of the IPv6 address is never closed, so the address cannot be parsed.
  o.feed_base = "http://[::1";
  const auto failed = call(app_, quarn::updater_commands(o), "updater_check", {{"channel", "beta"}});
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), ::testing::StartsWith("bad update endpoint: "));
  // A longer text than the prefix means that a reason follows it; the wording of the reason is
  // left open.
  EXPECT_GT(failed.error().size(), std::string("bad update endpoint: ").size());
}

TEST_F(UpdaterCommands, LatestNotesAnswersTheFeedAsWritten) {
  struct Case {
    UpdateSite::Answer answer;
    json expected;      // null: a failure
    std::string error;  // the failure text, or a part of it
  };
  const std::string url = site_.base() + kStableFeed;
  // The notes are passed on with no judgement: a bad date and an older version are accepted,
  // absent fields become null and the extra "url" is dropped. A failing status counts before the
  // body, so valid JSON with 500 is still an error, and a repeated key is refused.
  const Case cases[] = {
      {{R"({"version":"0.3.90","notes":"- faster","pub_date":"yesterday","url":"x"})"},
       {{"version", "0.3.90"}, {"notes", "- faster"}, {"pub_date", "yesterday"}},
       ""},
      {{R"({"version":"0.3.82"})"}, {{"version", "0.3.82"}, {"notes", nullptr}, {"pub_date", nullptr}}, ""},
      {{R"({"version":"0.1.0","notes":null})"}, {{"version", "0.1.0"}, {"notes", nullptr}, {"pub_date", nullptr}}, ""},
      {{R"({"version":"0.3.90"})", 500}, nullptr, "HTTP status server error (500) for url (" + url + ")"},
      {{"missing", 404}, nullptr, "HTTP status client error (404) for url (" + url + ")"},
      {{"<html>maintenance</html>", 200, "text/html"}, nullptr, "error decoding response body: "},
      {{R"({"version":"0.3.90","version":"0.3.91"})"},
       nullptr,
       "error decoding response body: duplicate field `version`"},
      {{R"({"version":"0.3.90"} trailing)"}, nullptr, "error decoding response body: "},
  };
  for (const auto& c : cases) {
    site_.set(kStableFeed, c.answer);
    const auto latest = notes();
    if (!c.expected.is_null()) {
      ASSERT_TRUE(latest) << c.answer.body << ": " << latest.error();
      EXPECT_EQ(*latest, c.expected);
    } else {
      ASSERT_FALSE(latest) << c.answer.body;
      // Compared as a prefix, because some cases give only the fixed start of the message and the
      // parser's own words follow.
      EXPECT_THAT(latest.error(), ::testing::StartsWith(c.error)) << c.answer.body;
    }
  }
  // The trailing text and the non-JSON body fail for the reason the decoder saw.
  site_.set(kStableFeed, {R"({"version":"0.3.90"} trailing)"});
  EXPECT_THAT(notes().error(), ::testing::HasSubstr("expected end of input"));
  site_.set(kStableFeed, {"<html>"});
  EXPECT_THAT(notes().error(), ::testing::HasSubstr("syntax error"));
}

TEST_F(UpdaterCommands, LatestNotesLeavesThePendingUpdateAlone) {
  serve_package(package_);
  serve_feed(kStableFeed, feed("0.4.0"));
  ASSERT_TRUE(check());
  // A check of this feed would drop the pending 0.4.0, since 0.3.82 is the current version.
  // Reading the notes must not, so the install below still succeeds.
  serve_feed(kStableFeed, feed("0.3.82"));
  ASSERT_TRUE(notes());
  ASSERT_TRUE(install());
  EXPECT_EQ(quarn::test_support::read_file(program()), package_);
}

}  // namespace
