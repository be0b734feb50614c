// Meta store access for content synchronisation, on a connection whose Db lock the caller holds.
//
//   meta(key TEXT PRIMARY KEY, value TEXT)
#pragma once

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/db.h"

namespace quarn::library {

// The value, or nothing when the key is absent or the read fails for any reason: a failed read only
// costs one more full pass of synchronisation.
std::optional<std::string> meta_get(sqlite3* db, std::string_view key);

// Inserts the pair or replaces its value.
std::expected<void, db::Error> meta_set(sqlite3* db, std::string_view key, std::string_view value);

}  // namespace quarn::library
