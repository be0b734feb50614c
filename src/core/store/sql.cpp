/*
 * Wraps SQLite's C calls so that failures come back as db::Error values and handles are released
 * by destructors. A Statement is prepared, bound, stepped and then read column by column; the
 * readers check the storage class first, so SQLite never converts a value silently, and they
 * return copies. Scripts of several statements go through exec, which Transaction also uses to
 * begin and commit. Deadline limits the running time of whatever executes on the connection while
 * it exists. Errors are read from the connection itself, so they must be fetched before another
 * call replaces them.
 */
#include "core/store/sql.h"
#include "core/text/utf8.h"

#include <utility>

namespace quarn::sql {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

// A null handle has no error state to ask, and sqlite3_open_v2 leaves one only when it cannot
// allocate the connection.
db::Error last_error(sqlite3* db) {
  if (db == nullptr) return db::Error{SQLITE_NOMEM, "out of memory"};
  const char* message = sqlite3_errmsg(db);
  return db::Error{sqlite3_extended_errcode(db), message != nullptr ? message : ""};
}

std::expected<void, db::Error> exec(sqlite3* db, std::string_view script) {
  // sqlite3_exec reads up to a terminating NUL, which a string_view does not promise, hence the
  // copy.
  const std::string text(script);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // The message belongs to SQLite's allocator, so it is copied into the error before being freed.
  db::Error error{sqlite3_extended_errcode(db), message != nullptr ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return std::unexpected(std::move(error));
}

std::expected<Statement, db::Error> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The tail pointer is null, so only the first statement in the text is compiled and anything
  // after it is ignored.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(last_error(db));
  }
  // Blank or comment-only text compiles with SQLITE_OK but yields no statement.
  if (stmt == nullptr) return std::unexpected(db::Error{SQLITE_MISUSE, "empty statement"});
  return Statement(db, stmt);
}

// The source is left with a null statement, which sqlite3_finalize ignores, so the handle is
// finalized once.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::expected<void, db::Error> Statement::check_bind(int rc) const {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(last_error(db_));
}

std::expected<void, db::Error> Statement::bind_text(int index, std::string_view value) {
  // A null data pointer would bind NULL; an empty view must stay the empty text.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view may end
  // before the statement runs. Parameter indexes start at 1.
  return check_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, db::Error> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, db::Error> Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

std::expected<void, db::Error> Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  // sqlite3_bind_blob with a null pointer binds NULL, so an empty blob is bound explicitly.
  if (value.empty()) return check_bind(sqlite3_bind_zeroblob(stmt_, index, 0));
  return check_bind(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

std::expected<void, db::Error> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

std::expected<Step, db::Error> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::row;
  if (rc == SQLITE_DONE) return Step::done;
  return std::unexpected(last_error(db_));
}

// For queries that must yield a row: running out of rows becomes an error here, whereas step
// reports it as a normal outcome.
std::expected<void, db::Error> Statement::step_row() {
  auto stepped = step();
  if (!stepped) return std::unexpected(std::move(stepped.error()));
  if (*stepped == Step::done) return std::unexpected(db::Error{SQLITE_DONE, kNoRows});
  return {};
}

// Rows are stepped over and dropped, so a SELECT run for its side effect, like the one in
// register_hit_count, also finishes.
std::expected<void, db::Error> Statement::run() {
  for (;;) {
    auto stepped = step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (*stepped == Step::done) return {};
  }
}

// Bound values survive a reset. The return code is ignored because it repeats the failure the last
// step already reported.
void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

bool Statement::is_null(int index) const { return column_type(index) == SQLITE_NULL; }

// A NULL in meta.value read through meta_get gives "Invalid column type Null at index: 0, name:
// value".
db::Error Statement::type_error(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return db::Error{SQLITE_MISMATCH, std::string("Invalid column type ") + storage_class_name(column_type(index)) +
                                        " at index: " + std::to_string(index) +
                                        ", name: " + (name != nullptr ? name : "")};
}

db::Error Statement::utf8_error(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return db::Error{SQLITE_MISMATCH,
                   "Invalid UTF-8 at index: " + std::to_string(index) + ", name: " + (name != nullptr ? name : "")};
}

std::expected<std::string, db::Error> Statement::text(int index) const {
  // The class is checked before the value is fetched, because sqlite3_column_text would turn a
  // number or blob into text.
  if (column_type(index) != SQLITE_TEXT) return std::unexpected(type_error(index));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The size is asked for after the text, so it counts the UTF-8 bytes just produced; using it
  // also keeps embedded NULs.
  const int size = sqlite3_column_bytes(stmt_, index);
  if (data == nullptr) return std::string();
  std::string value(data, static_cast<std::size_t>(size));
  if (!text::valid_utf8(value)) return std::unexpected(utf8_error(index));
  return value;
}

std::expected<std::optional<std::string>, db::Error> Statement::opt_text(int index) const {
  // Only NULL becomes nullopt; any other wrong class still fails in text().
  if (is_null(index)) return std::nullopt;
  return text(index);
}

std::expected<std::int64_t, db::Error> Statement::int64(int index) const {
  if (column_type(index) != SQLITE_INTEGER) return std::unexpected(type_error(index));
  return sqlite3_column_int64(stmt_, index);
}

std::expected<std::optional<std::int64_t>, db::Error> Statement::opt_int64(int index) const {
  if (is_null(index)) return std::nullopt;
  return int64(index);
}

std::expected<double, db::Error> Statement::real(int index) const {
  const int type = column_type(index);
  // Integers are accepted too, so a stored 3 reads as 3.0; text and blobs are refused.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::unexpected(type_error(index));
  return sqlite3_column_double(stmt_, index);
}

std::expected<std::optional<double>, db::Error> Statement::opt_real(int index) const {
  if (is_null(index)) return std::nullopt;
  return real(index);
}

std::expected<std::vector<std::uint8_t>, db::Error> Statement::blob(int index) const {
  if (column_type(index) != SQLITE_BLOB) return std::unexpected(type_error(index));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  // A zero-length blob comes back as a null pointer.
  if (data == nullptr || size <= 0) return std::vector<std::uint8_t>();
  // SQLite's buffer lasts only until the next step, reset or finalize, so the bytes are copied
  // out.
  return std::vector<std::uint8_t>(data, data + size);
}

std::expected<std::optional<std::vector<std::uint8_t>>, db::Error> Statement::opt_blob(int index) const {
  if (is_null(index)) return std::nullopt;
  return blob(index);
}

// Virtual-machine steps between two looks at the clock: a few microseconds of work.
constexpr int kStepsPerCheck = 100;

Deadline::Deadline(sqlite3* db, std::chrono::steady_clock::duration limit)
    : db_(db), end_(std::chrono::steady_clock::now() + limit) {
  // SQLite keeps this object's address, so it must not move while registered. A connection has one
  // progress handler, so a second Deadline on it would replace the first.
  sqlite3_progress_handler(db_, kStepsPerCheck, &Deadline::check, this);
}

Deadline::~Deadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

// Returning nonzero makes SQLite abort the running statement with SQLITE_INTERRUPT; stopped_
// records that the time limit caused it.
int Deadline::check(void* self) {
  auto* deadline = static_cast<Deadline*>(self);
  if (std::chrono::steady_clock::now() < deadline->end_) return 0;
  deadline->stopped_ = true;
  return 1;
}

std::expected<Transaction, db::Error> Transaction::begin(sqlite3* db) {
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not at
  // the first write inside the transaction.
  auto begun = exec(db, "BEGIN IMMEDIATE");
  if (!begun) return std::unexpected(std::move(begun.error()));
  return Transaction(db);
}

// The emptied source no longer rolls back in its destructor, leaving that duty to the new object.
Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() {
  // A failed statement may already have ended the transaction; ROLLBACK then fails harmlessly.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::expected<void, db::Error> Transaction::commit() {
  auto committed = exec(db_, "COMMIT");
  if (!committed) return committed;
  // Cleared only after COMMIT succeeds: when it fails, for example because the database is busy,
  // the destructor still rolls back a transaction left open.
  db_ = nullptr;
  return {};
}

}  // namespace quarn::sql
