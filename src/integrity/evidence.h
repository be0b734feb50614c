// Evidence images: one small picture per confirmed integrity event, keyed like its event row so the
// report can join the two. Not part of the hash chain.
//
//   integrity_evidence   (session_id, seq) PK, image BLOB (as the page sent it, never looked into),
//                        created_at INTEGER (Unix ms of the last store)
//
// Errors: the store's message text (a stored image that is not a blob included); an image over
// kMaxEvidenceBytes is refused by the command before the store is touched with
// "evidence image too large (<n> bytes)". Every function runs with the caller holding the Db lock.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/db.h"

namespace quarn::integrity {

inline constexpr std::size_t kMaxEvidenceBytes = 512 * 1024;

std::string too_large_text(std::size_t bytes);

// Inserts the image, or replaces the image and created_at of the key.
std::expected<void, db::Error> store_evidence(sqlite3* db, std::string_view session_id, std::int64_t seq,
                                              const std::vector<std::uint8_t>& image);

std::expected<std::optional<std::vector<std::uint8_t>>, db::Error> get_evidence(sqlite3* db,
                                                                                std::string_view session_id,
                                                                                std::int64_t seq);

struct EvidenceKey {
  std::string session_id;
  std::int64_t seq = 0;
};

// The keys of the images whose session belongs to the attempt, in the store's order.
std::expected<std::vector<EvidenceKey>, db::Error> list_evidence(sqlite3* db, std::string_view attempt_id);

}  // namespace quarn::integrity
