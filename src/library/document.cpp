/*
 * Sorts content paths into questions and plain files, and cuts the front-matter block from a
 * document by plain text search, without parsing it.
 */
#include "library/document.h"

namespace quarn::library {

std::optional<QuestionPath> md_parts(std::string_view path) {
  constexpr std::string_view kRoot = "content/";
  if (!path.starts_with(kRoot)) return std::nullopt;
  const std::string_view rest = path.substr(kRoot.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = rest.substr(slash + 1);
  if (name.size() < 3 || !name.ends_with(".md") || name.ends_with(".tests.json")) return std::nullopt;
  // "content/a/b/c.md" gives section "a" and slug "b/c"; a file named just ".md" gives an empty
  // slug.
  return QuestionPath{std::string(rest.substr(0, slash)), std::string(name.substr(0, name.size() - 3))};
}

std::string extract_frontmatter(std::string_view text) {
  constexpr std::string_view kOpen = "---\n";
  constexpr std::string_view kClose = "\n---";
  if (!text.starts_with(kOpen)) return {};
  // The search starts after the opening line, so "---\n---" alone is no block.
  const auto close = text.find(kClose, kOpen.size());
  if (close == std::string_view::npos) return {};
  // For "---\na: 1\n---\nText" the close is found at 8, so the first 12 bytes are kept.
  return std::string(text.substr(0, close + kClose.size()));
}

}  // namespace quarn::library
