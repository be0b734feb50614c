// Question documents as the native side sees them: which content paths are questions, and the
// front-matter block stored beside each document for the section lists.
//
// The pages parse documents themselves; the native side only classifies paths and cuts the block, so
// that listing a bank needs no document body. Both functions are pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::library {

struct QuestionPath {
  std::string section;
  std::string slug;
  bool operator==(const QuestionPath&) const = default;
};

// "content/<section>/<slug>.md" (byte-exact, case-sensitive): the section is the text up to the first
// "/" after "content/", the slug is the rest without ".md" and may hold "/". A name shorter than
// 3 bytes, one ending ".tests.json", a Markdown file directly under "content/" and every other path
// give nothing: such files are plain content files.
std::optional<QuestionPath> md_parts(std::string_view path);

// The block from the opening "---" line through the closing "---" (both fences included, nothing after
// the closing dashes), or "" when the text does not begin exactly with "---\n" or has no closing line.
// A closing line of four dashes also closes the block. A byte-order mark, CR LF line ends or blank
// lines before the opening fence give "".
std::string extract_frontmatter(std::string_view text);

}  // namespace quarn::library
