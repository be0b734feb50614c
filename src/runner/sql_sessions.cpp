/*
 * Opens in-memory SQLite databases, runs query text on them and turns the rows into JSON values. A
 * connection travels by move: open_session builds it and stores it in the shared map, exec_session
 * takes it out, runs the text through run_query_with_deadline and puts it back, and close_session
 * takes it out for good. Both setup scripts and queries run under a Watchdog, whose thread
 * interrupts the connection once the limit passes. Failures come back as text, so callers handle
 * std::expected rather than SQLite codes.
 */
#include "runner/sql_sessions.h"

#include <climits>
#include <cmath>
#include <format>
#include <future>
#include <thread>

#include "core/text/utf8.h"

namespace quarn::sqlpractice {

namespace {

// SQLite calls this while it compiles a statement, so a refused action fails in prepare and none
// of that statement runs. The meaning of the two names depends on the action: ATTACH passes the
// file name first, while FUNCTION leaves the first null and passes the function name second.
int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
  // A null name is an expression SQLite could not see through; only the literal empty name is safe.
  if (action == SQLITE_ATTACH && (first == nullptr || first[0] != '\0')) return SQLITE_DENY;
  // fts3_tokenizer() answers the address of a tokenizer module with one argument and installs one
  // from any address with two: a leak and a jump to wherever a setup script points. FTS tables name
  // their tokenizers without it.
  if (action == SQLITE_FUNCTION && second != nullptr && sqlite3_stricmp(second, "fts3_tokenizer") == 0)
    return SQLITE_DENY;
  return SQLITE_OK;
}

// The cast drops fractions of a second: 10000 ms reads "10s" and 1500 ms reads "1s".
std::string deadline_text(std::chrono::milliseconds limit) {
  return std::format("Query ran past the {}s limit and was stopped — check for a missing WHERE/termination condition.",
                     std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// Interrupts the connection unless told in time that the query ended. The destructor tells it and
// waits for the thread, so the connection outlives every use the watchdog makes of it.
class Watchdog {
 public:
  Watchdog(sqlite3* connection, std::chrono::milliseconds limit) {
    std::future<void> done = done_.get_future();
    // The future moves into the thread, so the thread holds no reference to this object; the
    // lambda is mutable because get() changes the future.
    thread_ = std::thread([connection, limit, done = std::move(done)]() mutable {
      if (done.wait_for(limit) == std::future_status::ready) {
        try {
          done.get();
          return;
        } catch (const std::future_error&) {
          // The sender went away without a word: treat it like the deadline.
        }
      }
      sqlite3_interrupt(connection);
    });
  }
  ~Watchdog() {
    // The value has to be set before the join; the other way round, every short query would wait
    // out the whole limit.
    done_.set_value();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::promise<void> done_;
  std::thread thread_;
};

// Finalizes on every way out of a loop pass, early error returns included. Those returns copy
// SQLite's message into a string first, because finalizing may change the connection's message.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

// Maps one column of the current row to JSON. JSON has no infinity, so a non-finite number becomes
// null, and a blob is shown only by its size: three bytes give "<blob 3 bytes>".
Json cell(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
      const double value = sqlite3_column_double(statement, column);
      if (!std::isfinite(value)) return nullptr;
      return value;
    }
    case SQLITE_BLOB:
      return std::format("<blob {} bytes>", sqlite3_column_bytes(statement, column));
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The size is asked for after the text, since fetching the text may convert the value and
      // change its byte count.
      const int size = sqlite3_column_bytes(statement, column);
      return text::decode_utf8_lossy(std::string_view(text == nullptr ? "" : text, static_cast<std::size_t>(size)));
    }
  }
}

std::string parameter_count_text(int needed) {
  return std::format("Wrong number of parameters passed to query. Got 0, needed {}", needed);
}

// Runs every statement; the first failure ends the text.
std::expected<SqlExecResult, std::string> run_statements(sqlite3* connection, std::string_view query) {
  // Prepare takes the length as an int, so longer text is refused before the cast below could
  // overflow.
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("string or blob too big"));
  SqlExecResult result;
  bool have_result = false;
  const char* rest = query.data();
  const char* const end = query.data() + query.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection, rest, static_cast<int>(end - rest), &raw, &tail) != SQLITE_OK)
      return std::unexpected(std::string(sqlite3_errmsg(connection)));
    const Statement statement(raw);
    // Prepare compiles just the first statement and reports where it stopped; the next pass goes
    // on from there.
    rest = tail;
    if (raw == nullptr) continue;  // only white space, comments or semicolons
    // No values are bound here, and SQLite would read unbound placeholders as NULL, so such a
    // statement is refused before it runs. The count is the highest parameter index: a lone ?5
    // reports 5.
    if (const int needed = sqlite3_bind_parameter_count(raw); needed > 0)
      return std::unexpected(parameter_count_text(needed));
    const int columns = sqlite3_column_count(raw);
    // Statements without result columns, such as CREATE or a plain INSERT, are only run and
    // counted. An INSERT with RETURNING has columns and takes the row path below.
    if (columns == 0) {
      int rc = SQLITE_ROW;
      while (rc == SQLITE_ROW) rc = sqlite3_step(raw);
      if (rc != SQLITE_DONE) return std::unexpected(std::string(sqlite3_errmsg(connection)));
      ++result.statements;
      continue;
    }
    // The names are copied because SQLite's pointers end with the statement, while the result
    // outlives it.
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(raw, i);
      names.emplace_back(name == nullptr ? "" : name);
    }
    Json rows = Json::array();
    std::uint64_t count = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      ++count;
      // Stepping goes on past the cap so that the count is the full one: 501 rows give 500 kept,
      // row_count 501 and truncated true.
      if (rows.size() >= kMaxRows) continue;
      Json row = Json::array();
      for (int i = 0; i < columns; ++i) row.push_back(cell(raw, i));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return std::unexpected(std::string(sqlite3_errmsg(connection)));
    // Later row statements still run and count, but their rows are dropped: "SELECT 1; SELECT 2"
    // answers the row 1 with statements 2.
    if (!have_result) {
      have_result = true;
      // Compared before rows is moved from, as its size means nothing afterwards.
      result.truncated = count > rows.size();
      result.columns = std::move(names);
      result.rows = std::move(rows);
      result.row_count = count;
    }
    ++result.statements;
  }
  return result;
}

}  // namespace

Json to_json(const SqlExecResult& result) {
  Json out = Json::object();
  out["columns"] = result.columns;
  out["rows"] = result.rows;
  out["row_count"] = result.row_count;
  out["truncated"] = result.truncated;
  out["statements"] = result.statements;
  return out;
}

bool disable_uri_names() { return sqlite3_config(SQLITE_CONFIG_URI, 0) == SQLITE_OK; }

std::expected<db::Connection, std::string> open_practice_database() {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &raw, kPracticeOpenFlags, nullptr);
  // Wrapped before rc is checked, because SQLite usually hands out a handle even when opening
  // fails, and that handle must be closed too. Without a handle, the text has to come from the
  // code alone.
  db::Connection connection(raw);
  if (rc != SQLITE_OK) return std::unexpected(std::string(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Installed before the connection is handed out, so setup scripts and queries alike are compiled
  // under it.
  sqlite3_set_authorizer(raw, authorize, nullptr);
  return connection;
}

std::expected<SqlExecResult, std::string> run_query_with_deadline(sqlite3* connection, std::string_view query,
                                                                  std::chrono::milliseconds limit) {
  std::expected<SqlExecResult, std::string> result;
  {
    // The inner scope joins the watchdog before the result is examined, so no late interrupt can
    // reach the connection once the caller moves it on.
    const Watchdog watchdog(connection, limit);
    result = run_statements(connection, query);
  }
  // run_statements passes on only text, so the deadline is recognised by the word in SQLite's
  // message for an interrupted statement.
  if (!result && result.error().find("interrupted") != std::string::npos) return std::unexpected(deadline_text(limit));
  return result;
}

std::expected<std::optional<std::string>, std::string> open_session(SqlSessions& sessions, const std::string& id,
                                                                    std::string_view setup) {
  // The database is created and set up before the lock is taken; until it is stored, no other call
  // can reach it, and a slow setup holds up no other session.
  auto connection = open_practice_database();
  if (!connection) return std::unexpected(connection.error());
  std::optional<std::string> setup_error;
  if (!text::trim_white_space(setup).empty()) {
    // sqlite3_exec wants a terminated string, which a string_view does not promise.
    const std::string script(setup);
    char* message = nullptr;
    int rc = SQLITE_OK;
    {
      const Watchdog watchdog(connection->get(), sessions.query_limit);
      rc = sqlite3_exec(connection->get(), script.c_str(), nullptr, nullptr, &message);
    }
    if (rc == SQLITE_INTERRUPT)
      setup_error = deadline_text(sessions.query_limit);
    else if (rc != SQLITE_OK)
      setup_error = message != nullptr ? message : sqlite3_errmsg(connection->get());
    sqlite3_free(message);
  }
  // Declared outside the locked scope so that an earlier database of this id is closed after the
  // mutex is released.
  db::Connection replaced;
  {
    auto map = sessions.sessions.lock();
    if (!map) return std::unexpected(map.error());
    auto& slot = (**map)[id];
    replaced = std::exchange(slot, std::move(*connection));
  }
  return setup_error;
}

std::expected<SqlExecResult, std::string> exec_session(SqlSessions& sessions, const std::string& id,
                                                       std::string_view query) {
  db::Connection connection;
  {
    auto map = sessions.sessions.lock();
    if (!map) return std::unexpected(map.error());
    // Taking the node out gives this call sole use of the connection, which was opened without
    // SQLite's own mutex. A second query on the same id meanwhile gets kNotOpen.
    auto node = (*map)->extract(id);
    if (node.empty()) return std::unexpected(std::string(kNotOpen));
    connection = std::move(node.mapped());
  }
  // A failed or stopped query does not return here: its connection goes back into the map, and the
  // session stays open with its data.
  auto result = run_query_with_deadline(connection.get(), query, sessions.query_limit);
  db::Connection replaced;
  {
    auto map = sessions.sessions.lock();
    if (!map) return std::unexpected(map.error());
    auto& slot = (**map)[id];
    // An open of the same id during the query stored a new database; the one that was queried wins.
    replaced = std::exchange(slot, std::move(connection));
  }
  return result;
}

std::expected<void, std::string> close_session(SqlSessions& sessions, const std::string& id) {
  // Declared before the lock, so it is destroyed after it and the database closes with the mutex
  // free. An unknown id counts as closed.
  db::Connection removed;
  auto map = sessions.sessions.lock();
  if (!map) return std::unexpected(map.error());
  if (auto node = (*map)->extract(id); !node.empty()) removed = std::move(node.mapped());
  return {};
}

}  // namespace quarn::sqlpractice
