#include "library/question_store.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/access.h"
#include "core/store/sql.h"
#include "core/text/utf8.h"

namespace quarn::library {

namespace {

using Answer = std::expected<Json, db::Error>;

constexpr int kSearchLimit = 40;

// Reads the text columns [0, names.size()) of the current row into an object under the given keys.
Answer row_object(const sql::Statement& stmt, std::initializer_list<const char*> names) {
  Json out = Json::object();
  int index = 0;
  for (const char* name : names) {
    auto value = stmt.text(index++);
    if (!value) return std::unexpected(std::move(value.error()));
    out[name] = std::move(*value);
  }
  return out;
}

// Runs a bound statement to its end, collecting one object per row.
Answer collect_rows(sql::Statement& stmt, std::initializer_list<const char*> names) {
  auto rows = sql::rows(stmt, [&](const sql::Statement& row) { return row_object(row, names); });
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json(std::move(*rows));
}

// The index's tokenizer (unicode61) always makes a token of an ASCII letter or digit.
bool has_index_token(std::string_view slug) {
  return std::ranges::any_of(
      slug, [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); });
}

// `slug : "<slug>"`: every row whose slug column holds the slug's tokens in order. Inside the quotes
// the query syntax has no operators; a quote is written twice.
std::string slug_phrase(std::string_view slug) {
  std::string out = "slug : \"";
  for (const char ch : slug) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

// Marks the index puts around each hit of the whole document; the snippet is cut from the text after
// the front matter and marked with <mark></mark> only then.
constexpr char kHitOpen = '\x01';
constexpr char kHitClose = '\x02';
constexpr std::size_t kSnippetTokens = 12;

// The index's tokenizer makes tokens of letters and digits; every byte of a non-ASCII character is
// taken as part of a token here, which is what it does for letters of other scripts.
bool token_byte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte >= 0x80 || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Errors of the index's query reader: the user's text was no query it could read.
bool unreadable_query(const db::Error& error) {
  const std::string_view message = error.message;
  return message.starts_with("fts5:") || message == "unterminated string" || message.starts_with("no such column:") ||
         message.starts_with("unknown special query");
}

struct Token {
  std::size_t begin, end;
  bool hit;
};

// Where the question's text begins: after the front matter as the pages read it (a byte-order mark
// and blank lines before the opening fence allowed, white space after the closing one skipped), or 0.
std::size_t question_text_start(std::string_view document) {
  std::size_t at = 0;
  if (document.starts_with("\xEF\xBB\xBF")) at = 3;
  const auto is_space = [](char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
  };
  while (at < document.size() && is_space(document[at])) ++at;
  if (document.substr(at, 3) != "---") return 0;
  at += 3;
  while (at < document.size() && document[at] != '\n' && is_space(document[at])) ++at;
  if (at >= document.size() || document[at] != '\n') return 0;
  const std::size_t close = document.find("\n---", at + 1);
  if (close == std::string_view::npos) return 0;
  at = close + 4;
  while (at < document.size() && is_space(document[at])) ++at;
  return at;
}

// The front matter's `title` as the pages read it (later lines win, one quote stripped at each end),
// or the slug when there is none or it is empty.
std::string question_title(std::string_view frontmatter, std::string_view slug) {
  std::string title;
  const std::size_t start = question_text_start(frontmatter);
  if (start == 0 && !frontmatter.empty()) return std::string(slug);
  // The lines between the fences: everything after the opening line up to the closing one.
  std::string_view meta = frontmatter.substr(0, start);
  meta.remove_prefix(std::min(meta.find('\n') + 1, meta.size()));
  meta = meta.substr(0, meta.rfind("\n---") == std::string_view::npos ? 0 : meta.rfind("\n---"));
  while (!meta.empty()) {
    const auto newline = meta.find('\n');
    const std::string_view line = meta.substr(0, newline);
    meta = newline == std::string_view::npos ? std::string_view() : meta.substr(newline + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || text::trim_white_space(line.substr(0, colon)) != "title") continue;
    std::string_view value = text::trim_white_space(line.substr(colon + 1));
    if (value.starts_with('"') || value.starts_with('\'')) value.remove_prefix(1);
    if (value.ends_with('"') || value.ends_with('\'')) value.remove_suffix(1);
    title = value;  // a later line replaces an earlier one
  }
  return title.empty() ? std::string(slug) : title;
}

// At most 12 tokens of the question's text around its first hit, hits between <mark> and </mark>,
// "…" where text was cut off; the opening of the text when every hit stands in the front matter.
std::string question_snippet(std::string_view highlighted) {
  const std::string_view text = highlighted.substr(question_text_start(highlighted));
  // The question's text without the index's marks, and its tokens with whether they are hits.
  std::string plain;
  plain.reserve(text.size());
  std::vector<Token> tokens;
  std::vector<std::pair<std::size_t, std::size_t>> hits;  // ranges of `plain`
  bool in_hit = false;
  for (const char ch : text) {
    if (ch == kHitOpen) {
      in_hit = true;
      hits.emplace_back(plain.size(), plain.size());
      continue;
    }
    if (ch == kHitClose) {
      in_hit = false;
      continue;
    }
    if (token_byte(ch)) {
      if (tokens.empty() || tokens.back().end != plain.size()) tokens.push_back({plain.size(), plain.size(), in_hit});
      tokens.back().end = plain.size() + 1;
      tokens.back().hit = tokens.back().hit || in_hit;
    }
    plain += ch;
    if (in_hit) hits.back().second = plain.size();
  }
  if (tokens.empty()) return {};

  // The window of tokens: the first hit of the text and the hits that follow it within the window,
  // centred; the opening of the text when the hits all stand in the front matter.
  const auto first_hit = std::ranges::find_if(tokens, [](const Token& t) { return t.hit; });
  std::size_t begin = 0;
  if (first_hit != tokens.end()) {
    const auto first = static_cast<std::size_t>(first_hit - tokens.begin());
    std::size_t last = first;
    for (std::size_t i = first; i < tokens.size() && i < first + kSnippetTokens; ++i)
      if (tokens[i].hit) last = i;
    const std::size_t lead = (kSnippetTokens - (last - first)) / 2;
    begin = first > lead ? first - lead : 0;
    begin = tokens.size() > kSnippetTokens ? std::min(begin, tokens.size() - kSnippetTokens) : 0;
  }
  const std::size_t end = std::min(tokens.size(), begin + kSnippetTokens);
  const std::size_t from = tokens[begin].begin;
  // A window that reaches the last token keeps the text's end too (its closing full stop).
  const std::size_t to = end == tokens.size() ? plain.size() : tokens[end - 1].end;

  std::string out;
  if (begin > 0) out += "…";
  std::size_t at = from;
  for (const auto& [hit_from, hit_to] : hits) {
    if (hit_to <= from || hit_from >= to || hit_from == hit_to) continue;
    const std::size_t a = std::max(hit_from, from);
    const std::size_t b = std::min(hit_to, to);
    out.append(plain, at, a - at);
    out += "<mark>";
    out.append(plain, a, b - a);
    out += "</mark>";
    at = b;
  }
  out.append(plain, at, to - at);
  if (end < tokens.size()) out += "…";
  return out;
}

}  // namespace

std::expected<void, db::Error> write_question(sqlite3* db, const StoredQuestion& q) {
  auto upsert = sql::Statement::bound(
      db,
      "INSERT INTO questions(slug, section, frontmatter, body, body_hash, build_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(slug) DO UPDATE SET section=excluded.section, frontmatter=excluded.frontmatter, "
      "body=excluded.body, body_hash=excluded.body_hash, build_id=excluded.build_id",
      q.slug, q.section, q.frontmatter, q.body, q.body_hash, q.build_id);
  if (!upsert) return std::unexpected(std::move(upsert.error()));
  if (auto ran = upsert->run(); !ran) return ran;

  // A WHERE on an FTS5 column reads every row of the table, which made a sync of n files cost n² row
  // reads. A phrase query on the slug column finds the candidates through the index instead; the
  // equality then keeps the exact slug. A slug without a letter or digit may have no token at all, and
  // an empty phrase matches nothing, so such a slug keeps the scan.
  auto unindex =
      has_index_token(q.slug)
          ? sql::Statement::bound(db,
                                  "DELETE FROM questions_fts WHERE rowid IN (SELECT rowid FROM questions_fts "
                                  "WHERE questions_fts MATCH ?2 AND slug=?1)",
                                  q.slug, slug_phrase(q.slug))
          : sql::Statement::bound(db, "DELETE FROM questions_fts WHERE slug=?1", q.slug);
  if (!unindex) return std::unexpected(std::move(unindex.error()));
  if (auto ran = unindex->run(); !ran) return ran;

  auto index =
      sql::Statement::bound(db, "INSERT INTO questions_fts(slug, title, body) VALUES(?1, ?1, ?2)", q.slug, q.body);
  if (!index) return std::unexpected(std::move(index.error()));
  return index->run();
}

Result get_question(Db& db, const std::string& slug, const std::optional<std::string>& section) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    const std::string sql = std::string("SELECT slug, section, frontmatter, body, body_hash, build_id FROM questions") +
                            (section ? " WHERE slug=?1 AND section=?2" : " WHERE slug=?1");
    auto stmt = section ? sql::Statement::bound(conn, sql, slug, *section) : sql::Statement::bound(conn, sql, slug);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto row = stmt->step_row(); !row) return std::unexpected(std::move(row.error()));
    return row_object(*stmt, {"slug", "section", "frontmatter", "body", "bodyHash", "buildId"});
  });
}

Result list_sections(Db& db) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn, "SELECT DISTINCT section FROM questions ORDER BY section");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto names = sql::rows(*stmt, [](const sql::Statement& row) { return row.text(0); });
    if (!names) return std::unexpected(std::move(names.error()));
    return Json(std::move(*names));
  });
}

Result list_section(Db& db, const std::string& section) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt =
        sql::Statement::bound(conn, "SELECT slug, frontmatter FROM questions WHERE section=?1 ORDER BY slug", section);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    return collect_rows(*stmt, {"slug", "frontmatter"});
  });
}

Result search(Db& db, const std::string& query, const SearchBounds& bounds) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    const db::Error stopped{SQLITE_INTERRUPT, kSearchStopped};
    // No ORDER BY: rows come in the index's row-id order, not by rank. A row with more hits than the
    // bounds allow gets no snippet() (SQLite cannot stop one part-way); hit_count is linear in the hits,
    // so such a row is found before any snippet work is spent on it.
    // The snippet comes from the question's text, not its front matter, so the index marks the hits
    // of the whole document and the snippet is cut here, after the front matter.
    auto stmt = sql::Statement::bound(conn,
                                      "SELECT q.slug, q.section, q.frontmatter, "
                                      "CASE WHEN hit_count(questions_fts) <= ?3 THEN "
                                      "highlight(questions_fts, 2, char(1), char(2)) END, "
                                      "hit_count(questions_fts) "
                                      "FROM questions_fts JOIN questions q ON q.slug = questions_fts.slug "
                                      "WHERE questions_fts MATCH ?1 LIMIT ?2",
                                      query, kSearchLimit, bounds.max_row_hits);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    const sql::Deadline deadline(conn, bounds.deadline);
    auto rows = sql::rows(*stmt, [&](const sql::Statement& row) -> Answer {
      auto hits = row.int64(4);
      if (!hits) return std::unexpected(std::move(hits.error()));
      if (*hits > bounds.max_row_hits) return std::unexpected(stopped);
      auto found = row_object(row, {"slug", "section", "frontmatter", "highlighted"});
      if (!found) return found;
      Json out = Json::object();
      const std::string slug = (*found)["slug"].get<std::string>();
      const std::string frontmatter = (*found)["frontmatter"].get<std::string>();
      out["slug"] = slug;
      out["section"] = std::move((*found)["section"]);
      out["title"] = question_title(frontmatter, slug);
      out["frontmatter"] = frontmatter;
      out["snippet"] = question_snippet((*found)["highlighted"].get<std::string>());
      return out;
    });
    if (!rows && deadline.stopped()) return std::unexpected(stopped);
    if (!rows && unreadable_query(rows.error()))
      return std::unexpected(db::Error{rows.error().code, kSearchUnreadable});
    if (!rows) return std::unexpected(std::move(rows.error()));
    return Json(std::move(*rows));
  });
}

Result upsert_question(Db& db, const StoredQuestion& question) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto tx = sql::Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    if (auto written = write_question(conn, question); !written) return std::unexpected(std::move(written.error()));
    if (auto committed = tx->commit(); !committed) return std::unexpected(std::move(committed.error()));
    return Json(nullptr);
  });
}

}  // namespace quarn::library
