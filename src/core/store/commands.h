// The pages' direct use of the store core: the meta key-value table and the stored content files.
//
//   db_get_meta {key}          the value text, or null when no row has the key ("" is a value)
//   db_set_meta {key, value}   inserts the pair or replaces the key's value (last write wins); null
//   db_get_file {path}         the stored bytes as an array of numbers 0-255, or null when no row has it
//
// Keys and paths match exactly. Values travel as given: nothing parses them. A stored value of the
// wrong storage class (meta.value not UTF-8 text, files.data not a blob) is an error, never null.
// Each body holds the Db lock for its one statement and answers after releasing it; a lock that a
// failed holder poisoned answers kPoisonedLock without touching the store. SQLite's error texts pass
// through unchanged.
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command.h"
#include "core/store/db.h"

namespace quarn::store {

Result db_get_meta(Db& db, const std::string& key);
Result db_set_meta(Db& db, const std::string& key, const std::string& value);
Result db_get_file(Db& db, const std::string& path);

}  // namespace quarn::store

namespace quarn {

// The rows of the three commands (all Mode::task, state Db).
std::vector<Command> store_commands();

}  // namespace quarn
