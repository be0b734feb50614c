// sql: a thin RAII layer over the sqlite3 C API, shared by every subsystem that keeps data in the store.
//
// Statement owns one prepared statement and finalizes it on destruction. Preparing, binding, stepping,
// exec and transactions fail with db::Error (the connection's extended result code and SQLite's
// message). Column readers fail with a text of ours instead, because the value is there but not of the
// storage class the caller needs:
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
// Thread safety: none. A Statement belongs to the connection it was prepared on and is used with that
// connection's lock (the Db state) held for its whole life; it must not outlive the connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

  std::expected<std::string, std::string> text(int index) const;
  std::expected<std::optional<std::string>, std::string> opt_text(int index) const;
  std::expected<std::int64_t, std::string> int64(int index) const;
  std::expected<std::optional<std::int64_t>, std::string> opt_int64(int index) const;
  std::expected<double, std::string> real(int index) const;
  std::expected<std::optional<double>, std::string> opt_real(int index) const;
  std::expected<std::vector<std::uint8_t>, std::string> blob(int index) const;
  std::expected<std::optional<std::vector<std::uint8_t>>, std::string> opt_blob(int index) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  std::expected<void, db::Error> check_bind(int rc) const;
  std::string type_error(int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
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
