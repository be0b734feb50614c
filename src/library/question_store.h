// The question store: one row per question document in `questions`, one full-text row per question in
// `questions_fts`, and the look-ups the pages make.
//
//   questions      slug (key, unique across sections), section, frontmatter, body, body_hash, build_id
//   questions_fts  slug, title (= slug), body (the whole document, front matter included)
//
// A slug written again in another section moves there (last write wins); sections only group slugs.
// Writers never store NULL; every reader reads every column as text, so a NULL fails the call with the
// column-type error of core/store/sql.h rather than answering a made-up value.
//
// The command bodies take the Db lock once for their statements (core/store/access.h) and answer JSON
// or the store's error text; they are safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ipc/command.h"
#include "core/store/db.h"

namespace quarn::library {

// What a search answers instead of its rows when it was stopped for its bounds.
inline constexpr const char* kSearchStopped = "The search took too long and was stopped — try more specific words.";
// What a search answers for a query the index cannot read (an open quotation mark or bracket, a lone
// operator, an unknown column name).
inline constexpr const char* kSearchUnreadable =
    "The search could not read that query — close its quotation marks and brackets, or search for plain words.";

// How much one search may cost while it holds the Db lock. The deadline stops the statement between
// rows and inside the index look-up. It cannot stop the snippet of one row part-way, and that costs the
// square of the row's hits (a frequent word in a document of a megabyte takes many seconds), so a row
// with more hits than max_row_hits stops the search at once instead; 4000 hits cost well under a
// second.
struct SearchBounds {
  std::chrono::milliseconds deadline{2000};
  std::int64_t max_row_hits = 4000;
};

struct StoredQuestion {
  std::string slug;
  std::string section;
  std::string frontmatter;
  std::string body;
  std::string body_hash;
  std::string build_id;
};

// Upserts the question row and replaces its full-text row (delete, then insert, so the question moves
// to the end of the unranked search order). Opens no transaction of its own: callers hold the Db lock
// and wrap it, with whatever else belongs to the same file, in one transaction.
std::expected<void, db::Error> write_question(sqlite3* db, const StoredQuestion& question);

// {slug, section, frontmatter, body, bodyHash, buildId}, or "Query returned no rows". A present
// `section` (the empty text too) must match the stored one.
Result get_question(Db& db, const std::string& slug, const std::optional<std::string>& section);

// Distinct section names, ascending byte order.
Result list_sections(Db& db);

// [{slug, frontmatter}] of one section, ascending slug; reads no bodies.
Result list_section(Db& db, const std::string& section);

// The query is the full-text index's own syntax, bound unchanged. At most 40 rows, in the index's
// order (the order questions were last indexed), each {slug, section, title, frontmatter, snippet}:
// the title is the front matter's title (the slug when it has none); the snippet is taken from the
// question's text after its front matter (words of the front matter still find the question), marks
// hits with <mark></mark>, cuts with "…" and spans at most 12 tokens. A query the index cannot parse
// answers kSearchUnreadable. A search that meets its bounds
// answers kSearchStopped and nothing else; it holds the Db lock no longer than the deadline and the
// snippet of one row within max_row_hits.
Result search(Db& db, const std::string& query, const SearchBounds& bounds = {});

// write_question in one transaction; answers null.
Result upsert_question(Db& db, const StoredQuestion& question);

}  // namespace quarn::library
