// The local store: one SQLite connection to "quarn.db" in the application data directory.
//
// db::open runs once at start-up, before any command: it creates the directory, opens the file with the
// connection settings below, applies the migrations and recovers once from a damaged file (the file and
// its side files are moved aside as "quarn.db.corrupt-<seconds>"). The connection it returns becomes
// the Db state object; every read or write of the store, by any subsystem, happens with Db locked, for
// one statement group at a time, never across a network wait or a child process.
//
//   open flags     READWRITE | CREATE | URI | NOMUTEX (0x8046), default VFS
//   busy timeout   5000 ms
//   journal_mode   WAL
//   foreign_keys   ON
//   hit_count      FTS5 auxiliary function: hit_count(<table>) is the number of phrase hits of the
//                  current row (for bounding snippet(), whose cost grows with their square)
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/guarded.h"

namespace quarn::db {

// An SQLite error: primary and extended result codes and SQLite's message.
struct Error {
  int code = SQLITE_ERROR;  // extended result code
  std::string message;
  int primary() const { return code & 0xff; }
};

// Owns one open sqlite3 handle; closes it on destruction. Movable, not copyable.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* handle) : handle_(handle) {}
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();
  sqlite3* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  sqlite3* handle_ = nullptr;
};

// The start of the message when the data directory cannot be created.
inline constexpr std::string_view kCreateDirFailed = "create app data dir: ";

// One attempt: open, configure, migrate. On error the connection is closed first, without a checkpoint,
// so the file's "-wal" and "-shm" stay as they were.
std::expected<Connection, Error> try_open(const std::filesystem::path& file);

// Opens "quarn.db" in `dir` with recovery. A directory that cannot be created (with its parents) answers
// SQLITE_CANTOPEN with "create app data dir: <system error>" (kCreateDirFailed) and touches nothing else;
// start-up reports it and stops.
std::expected<Connection, Error> open(std::filesystem::path dir);

// What recovery asks of the system, replaceable in tests: the wall clock that names the moved-aside
// file, and the rename that moves the damaged file and its side files.
struct RecoveryHooks {
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename =
      [](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::error_code error;
        std::filesystem::rename(from, to, error);
        return error;
      };
};

// open() with the given hooks. Recovery of a file that SQLite calls damaged or not a database
// (SQLITE_CORRUPT, SQLITE_NOTADB, extended codes included): one line on stderr, then "quarn.db" is
// renamed to "quarn.db.corrupt-<seconds>" (seconds since the epoch, 0 before it) and its "-wal" and
// "-shm" files follow under the same name; a side file that cannot be moved is deleted, so it is never
// replayed into the fresh store. When the main rename fails nothing is deleted and the second attempt
// meets the same file. There is exactly one second attempt.
std::expected<Connection, Error> open(std::filesystem::path dir, const RecoveryHooks& hooks);

// The moving-aside step of recovery on its own: `file` and its side files as described above.
void move_aside(const std::filesystem::path& file, const RecoveryHooks& hooks);

}  // namespace quarn::db

namespace quarn {

// The store's state object.
struct Db {
  explicit Db(db::Connection connection) : conn(std::move(connection)) {}
  Guarded<db::Connection> conn;
};

}  // namespace quarn
