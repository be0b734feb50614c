/*
 * Tests the rules that decide whether a caller may run a command, from whole calls to check() down
 * to the matchers for labels, origins and urls. The named callers differ in window, webview label,
 * scheme, host or port, and are paired with command names. Some tests take their keys from
 * allow_list() itself, so a new key is covered without a new row. Others pin the size and the
 * entries of that list, so a new key has to be counted here too. Refusals are compared by their
 * exact text.
 */
#include <gtest/gtest.h>

#include <quarn/build_settings.h>
#include <map>
#include <string>
#include <vector>

#include "core/ipc/permissions.h"

namespace quarn::acl {
namespace {

// Built from the build setting, so the callers below follow a changed host. It has to stay above
// them: objects at namespace scope in one file are initialised from top to bottom, and several
// callers copy this string.
const std::string kLeetCodeOrigin = std::string("https://") + settings::kLeetCodeHost;

// Pairs a caller with the words that name it in a failure trace. The Caller values hold the window
// label, the webview label, the origin, and a flag that is true in the rows below just where the
// two labels are equal.
struct NamedCaller {
  std::string name;
  Caller caller;
};

const NamedCaller kMainPage{"main page", {"main", "main", "quarn://localhost", true}};
const NamedCaller kMainChildLocal{"local page in a child view of main",
                                  {"main", "embed-popup-1", "quarn://localhost", false}};
// An iframe carries the window and webview labels of the page around it, so only the origin tells
// this caller from kMainPage.
const NamedCaller kYouTubeIframe{"youtube iframe in main", {"main", "main", "https://www.youtube-nocookie.com", true}};
const NamedCaller kPlayerIframe{"maker's player iframe in main", {"main", "main", "https://quarn.app", true}};
const NamedCaller kLeetCodePanel{"leetcode panel", {"main", "leetcode-embed-two-sum", kLeetCodeOrigin, false}};
const NamedCaller kLeetCodeBarePrefix{"leetcode panel, empty slug",
                                      {"main", "leetcode-embed-", kLeetCodeOrigin, false}};
const NamedCaller kLeetCodeHttp{
    "leetcode panel over http",
    {"main", "leetcode-embed-two-sum", std::string("http://") + settings::kLeetCodeHost, false}};
const NamedCaller kLeetCodePort{"leetcode panel, explicit port",
                                {"main", "leetcode-embed-two-sum", kLeetCodeOrigin + ":8443", false}};
const NamedCaller kOtherHostInPanel{"other host in leetcode panel",
                                    {"main", "leetcode-embed-two-sum", "https://evil.example", false}};
// Begins with the whole permitted origin, so a mere prefix comparison would admit it.
const NamedCaller kLookalikeHost{"lookalike host in leetcode panel",
                                 {"main", "leetcode-embed-two-sum", kLeetCodeOrigin + ".evil.example", false}};
const NamedCaller kLeetCodeInPlaylist{"leetcode in a lecture panel",
                                      {"main", "playlist-leetcode-x", kLeetCodeOrigin, false}};
const NamedCaller kLeetCodeInsideLabel{"leetcode, label only contains the prefix",
                                       {"main", "x-leetcode-embed-a", kLeetCodeOrigin, false}};
const NamedCaller kLocalOtherWindow{"local page in another window",
                                    {"external-docs", "external-docs", "quarn://localhost", true}};
const NamedCaller kLocalSlashOrigin{"app origin with a trailing slash", {"main", "main", "quarn://localhost/", true}};
const NamedCaller kNullOrigin{"opaque origin in main", {"main", "main", "null", true}};
const NamedCaller kNoOrigin{"no origin in main", {"main", "main", "", true}};

// A new caller has to be added to this list by hand, or NativeClockIsRefusedForEveryCaller passes
// it by. The list is built on the first call and shared afterwards.
const std::vector<NamedCaller>& all_callers() {
  static const std::vector<NamedCaller> callers = {
      kMainPage,         kMainChildLocal,     kYouTubeIframe,      kPlayerIframe,
      kLeetCodePanel,    kLeetCodeBarePrefix, kLeetCodeHttp,       kLeetCodePort,
      kOtherHostInPanel, kLookalikeHost,      kLeetCodeInPlaylist, kLeetCodeInsideLabel,
      kLocalOtherWindow, kLocalSlashOrigin,   kNullOrigin,         kNoOrigin,
  };
  return callers;
}

// Repeats the command unchanged, so the refusal of an empty name has two spaces in a row.
std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

struct Case {
  NamedCaller who;
  std::string command;
  bool admitted;
};

// Names are compared exactly: `Greet`, and `greet` with a trailing space, are refused although
// `greet` is granted. Plugin commands are granted one by one, so `plugin:window|close` is refused
// beside `plugin:window|is_fullscreen`.
TEST(PermissionCheck, AdmitsOrRefusesEachCallerAndCommand) {
  const std::vector<Case> cases = {
      {kMainPage, "db_get_meta", true},
      {kMainPage, "greet", true},
      {kMainPage, "plugin:window|is_fullscreen", true},
      {kMainPage, "plugin:window|set_fullscreen", true},
      {kMainPage, "plugin:opener|open_url", true},
      {kMainPage, "plugin:webview|create_webview_window", true},
      {kMainPage, "plugin:event|listen", true},
      {kMainPage, "Greet", false},
      {kMainPage, "greet ", false},
      {kMainPage, "plugin:window|close", false},
      {kMainPage, "plugin:window|minimize", false},
      {kMainPage, "plugin:window|set_title", false},
      {kMainPage, "plugin:updater|check", false},
      {kMainPage, "leetcode_ac_callback", false},
      {kMainPage, "", false},
      {kMainChildLocal, "db_get_meta", true},
      {kYouTubeIframe, "db_get_meta", false},
      {kYouTubeIframe, "plugin:window|is_fullscreen", false},
      {kYouTubeIframe, "plugin:opener|open_url", false},
      {kYouTubeIframe, "leetcode_ac_callback", false},
      {kPlayerIframe, "db_get_meta", false},
      {kPlayerIframe, "plugin:event|emit", false},
      {kPlayerIframe, "leetcode_ac_callback", false},
      {kLeetCodePanel, "leetcode_ac_callback", true},
      {kLeetCodePanel, "db_get_meta", false},
      {kLeetCodePanel, "plugin:window|is_fullscreen", false},
      {kLeetCodeBarePrefix, "leetcode_ac_callback", true},
      {kLeetCodeHttp, "leetcode_ac_callback", false},
      {kLeetCodePort, "leetcode_ac_callback", false},
      {kOtherHostInPanel, "leetcode_ac_callback", false},
      {kLookalikeHost, "leetcode_ac_callback", false},
      {kLeetCodeInPlaylist, "leetcode_ac_callback", false},
      {kLeetCodeInsideLabel, "leetcode_ac_callback", false},
      {kLocalOtherWindow, "db_get_meta", false},
      {kLocalOtherWindow, "plugin:window|is_fullscreen", false},
      {kLocalSlashOrigin, "db_get_meta", false},
      {kNullOrigin, "db_get_meta", false},
      {kNoOrigin, "db_get_meta", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who.name + " calls \"" + c.command + "\"");
    const auto answer = check(c.command, c.who.caller);
    if (c.admitted) {
      // The streamed error() is evaluated only when the expectation fails, so it is not read from
      // an answer that holds a value.
      EXPECT_TRUE(answer.has_value()) << answer.error();
    } else {
      // ASSERT rather than EXPECT, because reading error() needs an answer without a value. A
      // failure ends the test and leaves the remaining rows unchecked.
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), refusal(c.command));
    }
  }
}

TEST(PermissionCheck, NativeClockIsRefusedForEveryCaller) {
  for (const NamedCaller& who : all_callers()) {
    for (const std::string command : {"oa_clock_start", "oa_clock_stop"}) {
      SCOPED_TRACE(who.name + " calls " + command);
      const auto answer = check(command, who.caller);
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), refusal(command));
    }
  }
}

// The main page reaches every key but the callback; the LeetCode panel reaches the callback only;
// the other callers reach nothing at all.
TEST(PermissionCheck, EveryKeyReachesExactlyItsCallers) {
  // kMainChildLocal and kLeetCodeBarePrefix are not listed, since check() admits each of them to
  // some command.
  const std::vector<NamedCaller> nobody = {
      kYouTubeIframe,      kPlayerIframe,     kLeetCodeHttp,     kLeetCodePort, kOtherHostInPanel, kLookalikeHost,
      kLeetCodeInPlaylist, kLocalOtherWindow, kLocalSlashOrigin, kNullOrigin,   kNoOrigin};
  for (const auto& [command, entries] : allow_list()) {
    SCOPED_TRACE(command);
    // Makes the two expectations opposites: for `db_get_meta` the main page must pass and the
    // panel fail, for the callback the reverse.
    const bool callback = command == "leetcode_ac_callback";
    EXPECT_EQ(check(command, kMainPage.caller).has_value(), !callback);
    EXPECT_EQ(check(command, kLeetCodePanel.caller).has_value(), callback);
    for (const NamedCaller& who : nobody) EXPECT_FALSE(check(command, who.caller).has_value()) << who.name;
  }
}

TEST(AllowList, HoldsTheGrantedKeys) {
  const AllowList& list = allow_list();
  // The total is the sum of the parts checked below: 78 app commands, 96 plugin commands in ten
  // groups and the one callback make 175. Granting another command changes this number and one of
  // the other counts.
  EXPECT_EQ(list.size(), 175u);

  std::map<std::string, int> shell_groups;
  int app_commands = 0;
  for (const auto& [command, entries] : list) {
    if (command.starts_with("plugin:")) {
      const std::size_t bar = command.find('|');
      // Without a bar, the length `bar - 7` would be huge and the rest of the name would be
      // counted as a group.
      ASSERT_NE(bar, std::string::npos) << command;
      // `plugin:` is 7 characters long. In `plugin:window|is_fullscreen` the bar is at 13, so 13 -
      // 7 = 6 characters give `window`.
      ++shell_groups[command.substr(7, bar - 7)];
    } else if (command != "leetcode_ac_callback") {
      ++app_commands;
    }
  }
  EXPECT_EQ(app_commands, 78);
  const std::map<std::string, int> expected_groups = {
      {"app", 8},       {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 5}, {"window", 29}, {"opener", 2},
  };
  // Comparing whole maps also catches a missing or unexpected group, not just a wrong count.
  EXPECT_EQ(shell_groups, expected_groups);
  EXPECT_TRUE(list.contains("leetcode_ac_callback"));
  EXPECT_FALSE(list.contains("oa_clock_start"));
  EXPECT_FALSE(list.contains("oa_clock_stop"));
}

TEST(AllowList, OnlyIsFullscreenHasTwoIdenticalEntries) {
  for (const auto& [command, entries] : allow_list()) {
    SCOPED_TRACE(command);
    if (command == "plugin:window|is_fullscreen") {
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0], entries[1]);
    } else {
      EXPECT_EQ(entries.size(), 1u);
    }
  }
}

// The entry lists no windows, yet kLeetCodePanel in window `main` is admitted through it. The
// webview label and the origin therefore decide, and an empty window list alone does not refuse a
// caller.
TEST(AllowList, CallbackEntryIsTheLeetCodeSiteInItsPanels) {
  const std::vector<Entry>& entries = allow_list().at("leetcode_ac_callback");
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(entries[0].remote.has_value());
  EXPECT_EQ(entries[0].remote->scheme, "https");
  EXPECT_EQ(entries[0].remote->host, settings::kLeetCodeHost);
  EXPECT_TRUE(entries[0].windows.empty());
  EXPECT_EQ(entries[0].webviews, std::vector<std::string_view>{"leetcode-embed-*"});
}

// A pattern has to cover the label from its first to its last character, and `*` stands for zero
// or more characters. `a*bc` on `abcbc` needs a matcher that can go back: stopping at the first
// `bc` leaves another `bc` over, while letting the star take the first one fits.
TEST(GlobMatch, CoversWholeLabels) {
  struct Row {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  };
  const Row rows[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"leetcode-embed-*", "leetcode-embed-", true},
      {"leetcode-embed-*", "leetcode-embed-two-sum", true},
      {"leetcode-embed-*", "leetcode-embed", false},
      {"leetcode-embed-*", "x-leetcode-embed-a", false},
      {"a*bc", "abcbc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbYcZ", false},
      {"a**b", "ab", true},
      {"*-embed-*", "leetcode-embed-x", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(glob_match(row.pattern, row.label), row.matches) << row.pattern << " vs " << row.label;
  }
}

// The origin is compared as written, with nothing normalised. `:443` is refused although it is the
// https default port, and so are a bare trailing colon and a trailing slash.
TEST(OriginMatch, SameSchemeSameHostDefaultPort) {
  const UrlPattern site{"https", "leetcode.com"};
  const std::pair<std::string_view, bool> rows[] = {
      {"https://leetcode.com", true},
      {"https://leetcode.com:443", false},
      {"https://leetcode.com:", false},
      {"http://leetcode.com", false},
      {"https://leetcode.com/", false},
      {"https://leetcode.com/problems/two-sum", false},
      {"https://leetcode.com.evil.example", false},
      {"https://evil.leetcode.com", false},
      {"https://user@leetcode.com", false},
      {"https://", false},
      {"leetcode.com", false},
      {"://leetcode.com", false},
      {"null", false},
      {"", false},
  };
  for (const auto& [origin, matches] : rows) EXPECT_EQ(origin_matches(site, origin), matches) << origin;
}

// A host setting with a port (a local fake) fits that port only, and never the portless origin.
TEST(OriginMatch, HostWithAPortFitsThatPortOnly) {
  // `184390` begins with the right port and has one digit more, so the port must be compared to
  // its end.
  const UrlPattern site{"https", "127.0.0.2:18439"};
  const std::pair<std::string_view, bool> rows[] = {
      {"https://127.0.0.2:18439", true},   {"https://127.0.0.2", false},      {"https://127.0.0.2:18440", false},
      {"https://127.0.0.2:184390", false}, {"http://127.0.0.2:18439", false}, {"https://127.0.0.3:18439", false},
      {"https://127.0.0.2:18439/", false},
  };
  for (const auto& [origin, matches] : rows) EXPECT_EQ(origin_matches(site, origin), matches) << origin;
  // The colons inside the brackets belong to the IPv6 address; only the one after `]` introduces
  // the port.
  const UrlPattern v6{"https", "[::1]:8443"};
  EXPECT_TRUE(origin_matches(v6, "https://[::1]:8443"));
  EXPECT_FALSE(origin_matches(v6, "https://[::1]"));
}

TEST(OpenerScope, AllowsWebMailAndPhoneLinksOnly) {
  const std::pair<std::string_view, bool> rows[] = {
      {"https://example.com/a?b#c", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+15550100", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"https:/example.com", false},
      {"quarn://localhost/index.html", false},
      {"", false},
  };
  for (const auto& [url, allowed] : rows) EXPECT_EQ(opener_allows(url), allowed) << url;
}

}  // namespace
}  // namespace quarn::acl
