// Process rules and the running-program scan: which programs on the machine count as flagged during a
// monitored assessment, and under which category.
//
// A process's normalised name is its name with invalid UTF-8 replaced by U+FFFD, every trailing ".exe"
// stripped, then every trailing ".EXE", then fully lowercased. Names containing an entry of kSkipList
// are never flagged. Rules are tried in order; the first whose substring occurs in the name, whose exact
// entry equals it, or whose path entry occurs in the lowercased executable path (when known) decides the
// category. Rule texts are compared as written, so only lowercase ones can match.
//
// Override: the meta key "integrity:process_rules" may hold a JSON array of rules, each an object
// {category, substrings?, exact?, paths?} (other keys ignored) or an array of up to four elements in that
// order. A missing category, a key given twice, or a list element that is not text makes the whole text
// unreadable: one line on standard error at each load, and the built-in rules apply. [] does too.
//
// Thread safety: everything here is pure or reads only its arguments; a rule list is shared read-only
// between a session's watcher and its scans.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace quarn::integrity {

inline constexpr std::string_view kRulesKey = "integrity:process_rules";

struct ProcessRule {
  std::string category;
  std::vector<std::string> substrings;
  std::vector<std::string> exact;
  std::vector<std::string> paths;
};

using Rules = std::shared_ptr<const std::vector<ProcessRule>>;

inline const std::vector<std::string_view> kSkipList = {"msedgewebview2", "quarn",  "webview2", "crashhandler",
                                                        "crashpad",       "_proxy", "vmmem"};

// (category, normalised name) pairs, without repeats.
using FlaggedSet = std::set<std::pair<std::string, std::string>>;

std::vector<ProcessRule> builtin_rules();

// The rule list of an override text, or the JSON reader's message.
std::expected<std::vector<ProcessRule>, std::string> parse_rules(std::string_view text);

// The override when it is readable and not empty, else the built-in rules. The caller holds the Db
// lock. An unreadable override writes "[integrity] bad integrity:process_rules override (<reason>);
// using built-in rules" to standard error; a missing row or a store error falls back silently.
Rules load_rules(sqlite3* db);

std::string normalise_name(std::string_view name);

// One running process as the scan sees it: the raw name and the executable's path ("" when unknown).
struct ProcessInfo {
  std::string name;
  std::string path;
};

// A listing of the machine's processes. Errors are texts (the OS's when the process table cannot be
// read at all); a process that vanishes while it is read is left out.
using ProcessSource = std::function<std::expected<std::vector<ProcessInfo>, std::string>()>;

// Reads a /proc-shaped folder: each numeric entry's "status" Name (the kernel cuts it at 15 bytes; at
// exactly 15, the executable's file name is used when it starts with the cut name) and the target of
// its "exe" link (empty when it cannot be read, e.g. another user's process).
ProcessSource proc_source(std::filesystem::path root = "/proc");

FlaggedSet flagged_processes(const std::vector<ProcessInfo>& processes, const std::vector<ProcessRule>& rules);

// Lists `source` and applies the rules, as one task of the runtime's blocking pool, and waits for it. A
// listing that fails or a task that throws answers the error text; the caller must not be on the
// blocking pool itself.
std::expected<FlaggedSet, std::string> scan_flagged(platform::Runtime& runtime, const Rules& rules,
                                                    const ProcessSource& source);

// The text a failed scan is reported with, on standard error and to the snapshot's caller.
std::string scan_failed_text(std::string_view reason);

}  // namespace quarn::integrity
