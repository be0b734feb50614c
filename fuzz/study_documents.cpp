// Fuzz target: question documents on the native side — which content paths are questions
// (md_parts), the front-matter cut (extract_frontmatter), and the stored question: a document written
// to an in-memory store and read back, listed and searched.
//
// Properties, for any path and document text:
//   - md_parts agrees with the path rules written out again here: "content/", a section up to the
//     next "/", a name of at least 3 bytes ending ".md" and not ".tests.json";
//   - the front-matter cut is empty, or the text from its start through the first line feed followed
//     by "---" after an opening "---\n" line, nothing after those dashes;
//   - a stored question (its text decoded as UTF-8, as synchronisation stores it) reads back byte for byte (front
//   matter, body, hash and build), lists in its
//     section with its front matter, and a search over any query answers rows or an error text
//     without throwing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/db.h"
#include "core/store/sql.h"
#include "core/text/utf8.h"
#include "library/document.h"
#include "library/question_store.h"
#include "support.h"

namespace {

using quarn::fuzz::check;

std::optional<quarn::library::QuestionPath> reference_parts(std::string_view path) {
  if (path.substr(0, 8) != "content/") return std::nullopt;
  const std::string_view rest = path.substr(8);
  std::size_t slash = 0;
  while (slash < rest.size() && rest[slash] != '/') ++slash;
  if (slash == rest.size()) return std::nullopt;
  const std::string_view name = rest.substr(slash + 1);
  const auto ends = [&](std::string_view tail) {
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
  };
  if (name.size() < 3 || !ends(".md") || ends(".tests.json")) return std::nullopt;
  return quarn::library::QuestionPath{std::string(rest.substr(0, slash)), std::string(name.substr(0, name.size() - 3))};
}

std::string reference_frontmatter(std::string_view text) {
  if (text.substr(0, 4) != "---\n") return {};
  for (std::size_t i = 4; i + 4 <= text.size(); ++i)
    if (text[i] == '\n' && text.substr(i + 1, 3) == "---") return std::string(text.substr(0, i + 4));
  return {};
}

quarn::Db& store() {
  static std::unique_ptr<quarn::Db> db = [] {
    auto conn = quarn::db::try_open(":memory:");
    check(conn.has_value(), "an in-memory store opens");
    return std::make_unique<quarn::Db>(std::move(*conn));
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace library = quarn::library;
  // Content synchronisation stores text it has decoded as UTF-8 (paths come from a JSON manifest).
  const std::string decoded =
      quarn::text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view input = decoded;
  // A path line, then the document; a third part after a form feed is a search query.
  const std::size_t line = input.find('\n');
  const std::string_view path = input.substr(0, line);
  std::string_view text = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);
  std::string_view query;
  if (const std::size_t feed = text.rfind('\f'); feed != std::string_view::npos) {
    query = text.substr(feed + 1);
    text = text.substr(0, feed);
  }

  const auto parts = library::md_parts(path);
  check(parts == reference_parts(path), "md_parts follows the path rules");
  const std::string block = library::extract_frontmatter(text);
  check(block == reference_frontmatter(text), "the front-matter cut ends at the first closing fence");

  const library::QuestionPath where = parts ? *parts : library::QuestionPath{"dsa", std::string(path)};
  const library::StoredQuestion question{where.slug, where.section, block, std::string(text), "h", "b"};
  quarn::Db& db = store();
  // The store starts over now and then, so a long run does not grow it without end.
  static unsigned runs = 0;
  if (++runs % 64 == 0) {
    auto held = db.conn.lock();
    check(held && quarn::sql::exec((*held)->get(), "DELETE FROM questions; DELETE FROM questions_fts;").has_value(),
          "the store empties");
  }
  const auto written = library::upsert_question(db, question);
  if (!written) return 0;  // a store error is an answer too
  const auto read = library::get_question(db, where.slug, where.section);
  check(read.has_value(), "a stored question reads back");
  check((*read)["slug"] == where.slug && (*read)["section"] == where.section && (*read)["frontmatter"] == block &&
            (*read)["body"] == text && (*read)["bodyHash"] == "h" && (*read)["buildId"] == "b",
        "a stored question reads back byte for byte");
  const auto listed = library::list_section(db, where.section);
  check(listed.has_value() && listed->is_array(), "a section lists");
  bool found = false;
  for (const auto& row : *listed) found = found || (row["slug"] == where.slug && row["frontmatter"] == block);
  check(found, "a stored question lists in its section with its front matter");
  const auto hits =
      library::search(db, std::string(query), library::SearchBounds{std::chrono::milliseconds(200), 4000});
  check(hits.has_value() ? hits->is_array() : !hits.error().empty(), "a search answers rows or a text");
  return 0;
}
