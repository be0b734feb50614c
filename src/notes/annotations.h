// The annotation store: highlights, underlines and notes that pages put on rendered documents, kept as
// opaque JSON texts per document key, with tombstones so that a deletion wins when a page merges its
// own cached copy with the store.
//
//   annotations(id TEXT PRIMARY KEY, doc_key TEXT, payload TEXT, updated_at INT, deleted_at INT)
//   updated_at and deleted_at are Unix seconds from the store's clock; deleted_at is NULL while live.
//   A tombstone made without a prior row has payload "{}". Rows are never removed.
//
// Command rows (every one a task using the Db state; one statement under the Db lock):
//
//   db_annotations        task  (docKey)               -> {items: [payload], deleted: [id]}
//   db_put_annotation     task  (id, docKey, payload)  -> null
//   db_delete_annotation  task  (id, docKey)           -> null
//
// put inserts a live row or, for a known id, sets doc_key, payload and updated_at and clears
// deleted_at (so an annotation can move to another document and come back to life). delete inserts a
// tombstone or, for a known id, sets only updated_at and deleted_at: the row keeps its doc_key and
// payload, and the docKey sent is used only for a new row. db_annotations lists the rows of one key in
// updated_at order: live payloads parsed as JSON (one that does not parse is left out, whatever else
// it is kept), tombstones by id.
//
// Errors: kPoisonedLock, or the store's own text.
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command.h"
#include "core/store/db.h"

namespace quarn::notes {

Result annotations_of(Db& db, const std::string& doc_key);
Result put_annotation(Db& db, const std::string& id, const std::string& doc_key, const std::string& payload);
Result delete_annotation(Db& db, const std::string& id, const std::string& doc_key);

std::vector<Command> annotation_commands();

}  // namespace quarn::notes
