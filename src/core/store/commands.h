// The pages' direct use of the store core: the meta key-value table and the stored content files.
//
//   name          mode  args -> result                                                        events
//   db_get_meta   task  (key)        -> the value text, or null when no row has the key ("" is a value)
//   db_set_meta   task  (key, value) -> null; inserts the pair or replaces the key's value (last write wins)
//   db_get_file   task  (path)       -> the stored bytes as an array of numbers 0-255, or null when no row
//                                       has the path
//
// No row emits events. Every row uses the Db state object. Keys and paths match exactly. Values travel
// as given: nothing parses them. A stored value of the wrong storage class (meta.value not UTF-8 text,
// files.data not a blob) is an error, never null. Each body holds the Db lock for its one statement
// (core/store/access.h) and answers after releasing it; a lock that a failed holder poisoned answers
// kPoisonedLock without touching the store. SQLite's error texts and the column readers' texts
// (core/store/sql.h) pass through unchanged.
#pragma once

#include <vector>

#include "core/ipc/command.h"

namespace quarn {

std::vector<Command> store_commands();

}  // namespace quarn
