// The assessment store: page-owned JSON documents kept as text, never looked into.
//
//   oa_attempts    id TEXT PK, payload TEXT, updated_at INT (Unix s, every save)
//   oa_templates   id TEXT PK, payload TEXT, created_at INT (Unix s, first save only)
//
// Times come from the store engine's own clock. Lists are newest first; a row that cannot be read fails
// the whole list with the store's text. Every function runs with the caller holding the Db lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/db.h"
#include "platform/json.h"

namespace quarn::integrity {

struct StoredDocument {
  std::string id;
  std::string payload;
  std::int64_t at = 0;  // updated_at of an attempt, created_at of a template
};

std::expected<std::optional<std::string>, db::Error> get_attempt(sqlite3* db, std::string_view id);
std::expected<void, db::Error> save_attempt(sqlite3* db, std::string_view id, std::string_view payload);
std::expected<std::vector<StoredDocument>, db::Error> list_attempts(sqlite3* db);
std::expected<void, db::Error> save_template(sqlite3* db, std::string_view id, std::string_view payload);
std::expected<std::vector<StoredDocument>, db::Error> list_templates(sqlite3* db);

// {id, payload, <time_key>}
Json to_json(const StoredDocument& document, const char* time_key);

}  // namespace quarn::integrity
