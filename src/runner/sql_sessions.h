// SQL practice sessions: small in-memory SQLite databases that pages open for an exercise, query under
// a deadline and close again. They have nothing to do with the store's file.
//
// A practice database is ":memory:", opened without URI names and without the engine's connection
// mutex, with extension loading off and an authorizer that refuses ATTACH of any named database (setup
// scripts are downloaded content; ATTACH and VACUUM INTO could otherwise create or change database
// files anywhere the user can write). The empty name, which plain VACUUM attaches internally, stays
// allowed. Nothing a script does may reach a native pointer: fts3_tokenizer() is off and refused by
// the authorizer in both forms (one argument answers a module's address, two install a module from
// any address), and the connection is defensive (no writes to the schema table or to FTS shadow
// tables, which would otherwise feed crafted records to the engine). FTS4/FTS5 tables and MATCH work.
//
// URI names: Debian's library treats every file name as a possible URI unless told otherwise, for
// every connection. disable_uri_names() turns that default off for the process; it has to run once
// before SQLite initialises (the first connection opens), so start-up calls it first thing. The
// store asks for URIs explicitly in its open flags and is unaffected.
//
// SqlSessions maps a page-chosen session id to its connection behind one mutex, held only for one map
// operation, never while SQL runs: a query takes its connection out of the map and puts it back after.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/db.h"
#include "platform/guarded.h"
#include "platform/json.h"

namespace quarn {

struct SqlSessions {
  explicit SqlSessions(std::chrono::milliseconds limit = std::chrono::seconds(10)) : query_limit(limit) {}

  Guarded<std::map<std::string, db::Connection>> sessions;
  // Deadline of one query text; tests shorten it.
  const std::chrono::milliseconds query_limit;
};

}  // namespace quarn

namespace quarn::sqlpractice {

inline constexpr std::size_t kMaxRows = 500;
inline constexpr const char* kNotOpen = "SQL session is not open — reopen the question.";

// Answer of one query text. JSON (snake_case keys, in this order): columns, rows, row_count,
// truncated, statements.
struct SqlExecResult {
  std::vector<std::string> columns;
  Json rows = Json::array();
  std::uint64_t row_count = 0;
  bool truncated = false;
  std::uint64_t statements = 0;
};

Json to_json(const SqlExecResult& result);

// The open flags of a practice database; SQLITE_OPEN_URI is deliberately absent.
inline constexpr int kPracticeOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Makes plain names the library's default (SQLITE_CONFIG_URI off). False when SQLite had already
// initialised, in which case nothing changed. Not thread-safe: call it before any other thread
// touches SQLite.
bool disable_uri_names();

// A fresh practice database with the safety settings above; the error is SQLite's text.
std::expected<db::Connection, std::string> open_practice_database();

// Runs the statements of `query` in order under one deadline for the whole text; a watchdog thread
// interrupts the connection when the limit passes. The first row statement decides the result (at most
// kMaxRows rows kept, all counted); statements that ran keep their effects when a later one fails.
// Errors: SQLite's text, a parameter-count text for placeholders, and for an interrupted query
// "Query ran past the <s>s limit and was stopped — check for a missing WHERE/termination condition.".
// Throws std::system_error when the watchdog thread cannot be started.
std::expected<SqlExecResult, std::string> run_query_with_deadline(sqlite3* connection, std::string_view query,
                                                                  std::chrono::milliseconds limit);

// Command bodies. open answers the setup's error text as a value (nullopt: setup ran or was blank);
// its own errors are opening failures and the poisoned lock. The setup runs under the same deadline
// as a query (query_limit) and, past it, answers the same deadline text; a setup that failed or was
// stopped still stores its database, with the effects of the statements that completed.
std::expected<std::optional<std::string>, std::string> open_session(SqlSessions& sessions, const std::string& id,
                                                                    std::string_view setup);
std::expected<SqlExecResult, std::string> exec_session(SqlSessions& sessions, const std::string& id,
                                                       std::string_view query);
std::expected<void, std::string> close_session(SqlSessions& sessions, const std::string& id);

}  // namespace quarn::sqlpractice
