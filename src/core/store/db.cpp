#include "core/store/db.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/store/migrations.h"
#include "core/store/sql.h"

namespace quarn::db {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);
constexpr int kBusyTimeoutMs = 5000;

bool damaged(const Error& error) { return error.primary() == SQLITE_CORRUPT || error.primary() == SQLITE_NOTADB; }

// hit_count(<fts5 table>): the number of phrase hits of the current row, all columns together.
void hit_count(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
  int hits = 0;
  if (const int rc = api->xInstCount(fts, &hits); rc != SQLITE_OK) {
    sqlite3_result_error_code(context, rc);
    return;
  }
  sqlite3_result_int(context, hits);
}

std::expected<void, Error> register_hit_count(sqlite3* db) {
  fts5_api* api = nullptr;
  auto stmt = sql::Statement::prepare(db, "SELECT fts5(?1)");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  sqlite3_bind_pointer(stmt->get(), 1, &api, "fts5_api_ptr", nullptr);
  if (auto ran = stmt->run(); !ran) return ran;
  if (api == nullptr) return std::unexpected(Error{SQLITE_ERROR, "no full-text search (FTS5) in this SQLite"});
  const int rc = api->xCreateFunction(api, "hit_count", nullptr, hit_count, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(Error{rc, sqlite3_errstr(rc)});
  return {};
}

long long seconds_since_epoch(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace

void move_aside(const std::filesystem::path& file, const RecoveryHooks& hooks) {
  const long long seconds = seconds_since_epoch(hooks.now());
  const std::filesystem::path aside = file.string() + ".corrupt-" + std::to_string(seconds);
  // Without the main file moved, its side files still belong to it: leave everything as it is and let
  // the second attempt report the damage.
  if (hooks.rename(file, aside)) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path side = file.string() + suffix;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(side, error))) continue;
    // A log left beside the fresh store would be replayed into it.
    if (hooks.rename(side, aside.string() + suffix)) std::filesystem::remove(side, error);
  }
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(handle_); }

std::expected<Connection, Error> try_open(const std::filesystem::path& file) {
  const std::string name = file.string();
  if (name.find('\0') != std::string::npos)
    return std::unexpected(Error{SQLITE_MISUSE, "database path contains a NUL byte"});

  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &handle, kOpenFlags, nullptr);
  Connection connection(handle);
  if (rc != SQLITE_OK) {
    if (handle == nullptr) return std::unexpected(Error{rc, sqlite3_errstr(rc)});
    return std::unexpected(sql::last_error(handle));
  }
  // A failed attempt must leave the files as it found them. Closing the last connection otherwise
  // checkpoints the log into the file just refused and deletes the log and its index, so recovery would
  // have nothing left to move aside with the damaged file.
  const auto failed = [handle](Error error) -> std::expected<Connection, Error> {
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return std::unexpected(std::move(error));
  };
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  if (auto registered = register_hit_count(handle); !registered) return failed(std::move(registered.error()));
  // The mode the pragma answers is not checked: a store that cannot use WAL still works.
  if (auto wal = sql::exec(handle, "PRAGMA journal_mode=WAL"); !wal) return failed(std::move(wal.error()));
  if (auto keys = sql::exec(handle, "PRAGMA foreign_keys=ON"); !keys) return failed(std::move(keys.error()));
  if (auto migrated = run_migrations(handle); !migrated) return failed(std::move(migrated.error()));
  return connection;
}

std::expected<Connection, Error> open(std::filesystem::path dir) { return open(std::move(dir), RecoveryHooks{}); }

std::expected<Connection, Error> open(std::filesystem::path dir, const RecoveryHooks& hooks) {
  std::error_code created;
  std::filesystem::create_directories(dir, created);
  if (created) return std::unexpected(Error{SQLITE_CANTOPEN, std::string(kCreateDirFailed) + created.message()});
  const std::filesystem::path file = dir / "quarn.db";
  auto first = try_open(file);
  if (first || !damaged(first.error())) return first;

  std::fprintf(stderr, "[db] database corrupt (%s); moving it aside and recreating\n", first.error().message.c_str());
  move_aside(file, hooks);
  return try_open(file);
}

}  // namespace quarn::db
