// sql: a thin RAII layer over the sqlite3 C API, shared by every subsystem that keeps data in the store.
//
// Statement owns one prepared statement and finalizes it on destruction. Everything here fails with
// db::Error, so a store body carries one error type from the first statement to its answer. Preparing,
// binding, stepping, exec and transactions answer the connection's extended result code and SQLite's
// message. Column readers answer SQLITE_MISMATCH with a text of ours, because the value is there but
// not of the storage class the caller needs:
//
//   Invalid column type <Found> at index: <i>, name: <column>     storage class is not the one asked for
//                                                                 (<Found>: Null, Integer, Real, Text, Blob)
//   Invalid UTF-8 at index: <i>, name: <column>                   text column holding bytes that are not UTF-8
//   Query returned no rows                                        a required single row is absent
//
// Readers are strict: text() accepts only TEXT, int64() only INTEGER, blob() only BLOB; real() accepts
// REAL and INTEGER (an integer is exactly representable or nearly so). The opt_ readers answer
// std::nullopt for NULL and are otherwise the same. Column readers are valid only after step() answered
// Step::row.
//
// Statement::bound prepares and binds in one call, one argument per parameter ?1, ?2, ...:
//
//   text     anything a std::string_view is made from (copied into the statement)
//   int64    integral types and bool
//   double   floating-point types
//   blob     std::span<const std::uint8_t> (and what converts to it, e.g. std::vector<std::uint8_t>)
//   null     nullptr, or an empty std::optional of any of the above
//
// rows() and for_each_row() step a statement to its end through a reader; first_row() reads at most one.
//
// Thread safety: none. A Statement belongs to the connection it was prepared on and is used with that
// connection's lock (the Db state, see core/store/access.h) held for its whole life; it must not outlive
// the connection.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/store/db.h"

namespace quarn::sql {

inline constexpr const char* kNoRows = "Query returned no rows";

// The last error of a connection as a db::Error.
db::Error last_error(sqlite3* db);

// Runs a script of one or more statements separated by semicolons, stopping at the first error.
std::expected<void, db::Error> exec(sqlite3* db, std::string_view script);

enum class Step { row, done };

class Statement {
 public:
  static std::expected<Statement, db::Error> prepare(sqlite3* db, std::string_view sql);

  // prepare() and then bind(1, values[0]), bind(2, values[1]), ...; stops at the first failed bind.
  template <class... Values>
  static std::expected<Statement, db::Error> bound(sqlite3* db, std::string_view sql, const Values&... values);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...). Text and blobs are copied into the statement.
  std::expected<void, db::Error> bind_text(int index, std::string_view value);
  std::expected<void, db::Error> bind_int64(int index, std::int64_t value);
  std::expected<void, db::Error> bind_double(int index, double value);
  // An empty span binds a zero-length blob, not NULL.
  std::expected<void, db::Error> bind_blob(int index, std::span<const std::uint8_t> value);
  std::expected<void, db::Error> bind_null(int index);

  // One parameter by the value's type (see the table above).
  std::expected<void, db::Error> bind(int index, std::string_view value) { return bind_text(index, value); }
  std::expected<void, db::Error> bind(int index, const std::string& value) { return bind_text(index, value); }
  std::expected<void, db::Error> bind(int index, const char* value) { return bind_text(index, value); }
  std::expected<void, db::Error> bind(int index, std::span<const std::uint8_t> value) {
    return bind_blob(index, value);
  }
  std::expected<void, db::Error> bind(int index, const std::vector<std::uint8_t>& value) {
    return bind_blob(index, value);
  }
  std::expected<void, db::Error> bind(int index, std::nullptr_t) { return bind_null(index); }
  template <class Number>
  requires std::is_arithmetic_v<Number> std::expected<void, db::Error> bind(int index, Number value) {
    if constexpr (std::is_floating_point_v<Number>) {
      return bind_double(index, static_cast<double>(value));
    } else {
      return bind_int64(index, static_cast<std::int64_t>(value));
    }
  }
  template <class Value>
  std::expected<void, db::Error> bind(int index, const std::optional<Value>& value) {
    if (!value) return bind_null(index);
    return bind(index, *value);
  }

  std::expected<Step, db::Error> step();
  // Steps once and requires a row; Step::done becomes a db::Error with message kNoRows.
  std::expected<void, db::Error> step_row();
  // Runs a statement that returns no rows of interest to its end.
  std::expected<void, db::Error> run();
  // Rewinds to run again with the same or new bindings.
  void reset();

  // Column readers; columns are numbered from 0.
  int column_count() const;
  int column_type(int index) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
  bool is_null(int index) const;

  std::expected<std::string, db::Error> text(int index) const;
  std::expected<std::optional<std::string>, db::Error> opt_text(int index) const;
  std::expected<std::int64_t, db::Error> int64(int index) const;
  std::expected<std::optional<std::int64_t>, db::Error> opt_int64(int index) const;
  std::expected<double, db::Error> real(int index) const;
  std::expected<std::optional<double>, db::Error> opt_real(int index) const;
  std::expected<std::vector<std::uint8_t>, db::Error> blob(int index) const;
  std::expected<std::optional<std::vector<std::uint8_t>>, db::Error> opt_blob(int index) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  std::expected<void, db::Error> check_bind(int rc) const;
  db::Error type_error(int index) const;
  db::Error utf8_error(int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

template <class... Values>
std::expected<Statement, db::Error> Statement::bound(sqlite3* db, std::string_view sql, const Values&... values) {
  auto stmt = prepare(db, sql);
  if (!stmt) return stmt;
  int index = 0;
  std::expected<void, db::Error> bound;
  [[maybe_unused]] const auto bind_next = [&](const auto& value) {
    if (bound) bound = stmt->bind(++index, value);
  };
  (bind_next(values), ...);
  if (!bound) return std::unexpected(std::move(bound.error()));
  return stmt;
}

// Steps `stmt` to its end, calling visit(const Statement&) -> std::expected<void, db::Error> on each
// row; stops at the first error, of a step or of the visitor.
template <class Visit>
std::expected<void, db::Error> for_each_row(Statement& stmt, Visit&& visit) {
  for (;;) {
    auto stepped = stmt.step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (*stepped == Step::done) return {};
    if (auto visited = visit(std::as_const(stmt)); !visited) return visited;
  }
}

// The value type a reader answers: read(const Statement&) -> std::expected<T, db::Error>.
template <class Read>
using read_t = typename std::invoke_result_t<Read&, const Statement&>::value_type;

// Every row of `stmt` through read(const Statement&) -> std::expected<T, db::Error>, in step order.
template <class Read>
std::expected<std::vector<read_t<Read>>, db::Error> rows(Statement& stmt, Read&& read) {
  std::vector<read_t<Read>> out;
  auto done = for_each_row(stmt, [&](const Statement& row) -> std::expected<void, db::Error> {
    auto value = read(row);
    if (!value) return std::unexpected(std::move(value.error()));
    out.push_back(std::move(*value));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// The first row of `stmt` through `read`, or std::nullopt when the statement answers none. Steps once.
template <class Read>
std::expected<std::optional<read_t<Read>>, db::Error> first_row(Statement& stmt, Read&& read) {
  auto stepped = stmt.step();
  if (!stepped) return std::unexpected(std::move(stepped.error()));
  if (*stepped == Step::done) return std::optional<read_t<Read>>();
  auto value = read(std::as_const(stmt));
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<read_t<Read>>(std::move(*value));
}

// While alive, every statement of `db` stops with SQLITE_INTERRUPT ("interrupted") once `limit` has
// passed since construction; destruction clears the handler. SQLite looks at the clock between steps of
// its virtual machine, so work inside one SQL function call (the FTS5 snippet of one row, say) runs to
// its end before the deadline can stop it: callers bound such work by other means. One per connection
// at a time (it takes the connection's only progress handler); neither copyable nor movable.
class Deadline {
 public:
  Deadline(sqlite3* db, std::chrono::steady_clock::duration limit);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // The limit has passed and a statement was stopped for it.
  bool stopped() const { return stopped_; }

 private:
  static int check(void* self);
  sqlite3* db_;
  std::chrono::steady_clock::time_point end_;
  bool stopped_ = false;
};

// BEGIN IMMEDIATE on begin(); ROLLBACK on destruction unless commit() succeeded. Movable.
class Transaction {
 public:
  static std::expected<Transaction, db::Error> begin(sqlite3* db);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // On failure the transaction is still open and is rolled back on destruction.
  std::expected<void, db::Error> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;  // null once committed or moved from
};

}  // namespace quarn::sql
