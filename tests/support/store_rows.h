// The rows of a query on the store, as text, for tests that check what a command left behind.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/store/db.h"
#include "core/store/sql.h"

namespace quarn::testing {

using StoreRows = std::vector<std::vector<std::string>>;

// Every row of `query`, each column as its text (NULL as "<null>", bytes kept whole). A failure is a
// test failure and ends the rows read so far.
inline StoreRows store_rows(Db& db, const std::string& query) {
  StoreRows out;
  auto held = db.conn.lock();
  if (!held) {
    ADD_FAILURE() << held.error();
    return out;
  }
  auto stmt = sql::Statement::prepare((*held)->get(), query);
  if (!stmt) {
    ADD_FAILURE() << stmt.error().message;
    return out;
  }
  while (true) {
    auto step = stmt->step();
    if (!step) {
      ADD_FAILURE() << step.error().message;
      return out;
    }
    if (*step == sql::Step::done) return out;
    std::vector<std::string> row;
    for (int i = 0; i < stmt->column_count(); ++i) {
      const auto* text = sqlite3_column_text(stmt->get(), i);
      row.push_back(text == nullptr
                        ? "<null>"
                        : std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt->get(), i)));
    }
    out.push_back(std::move(row));
  }
}

}  // namespace quarn::testing
