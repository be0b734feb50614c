// Case-insensitive substring search over the names and lines of the visible files.
#include <sys/stat.h>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace {

constexpr std::uint32_t kDefaultLimit = 200;
constexpr std::size_t kLineHitsPerFile = 5;
constexpr std::uint64_t kLargestSearched = 4'000'000;
constexpr std::size_t kSnippetChars = 240;

// A listed file's text, reached through real folders only (the listing never enters a link) and
// read only when it is a regular file, so a link to a device, a FIFO or a huge file elsewhere costs
// nothing. One byte past the limit is read to notice a file that grew since it was listed.
std::optional<std::string> searchable_text(const fsx::Folder& folder, const std::string& relative) {
  fsx::Fd dir = folder.fd.dup();
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    auto next = fsx::open_plain_dir(dir.get(), relative.substr(start, slash - start), false);
    if (!next) return std::nullopt;
    dir = std::move(*next);
    start = slash + 1;
  }
  const std::string name = relative.substr(start);
  struct stat st {};
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto opened = fsx::open_regular(dir.get(), name);
  if (!opened || static_cast<std::uint64_t>(opened->st.st_size) > kLargestSearched) return std::nullopt;
  auto bytes = fsx::read_capped(opened->fd.get(), kLargestSearched + 1);
  if (!bytes || bytes->size() > kLargestSearched || !text::valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

Answer<Json> search(const platform::App& app, std::string_view query, std::optional<std::uint32_t> limit) {
  const std::string needle = detail::lower(text::trim_white_space(query));
  Json out = Json::array();
  if (needle.empty()) return out;
  const std::size_t max_hits = limit.value_or(kDefaultLimit);
  auto folder = detail::open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::vector<Entry> entries;
  walk(folder->path, "", entries, 0);
  for (const Entry& entry : entries) {
    if (entry.dir) continue;
    if (out.size() >= max_hits) break;
    if (detail::lower(entry.name).find(needle) != std::string::npos)
      out.push_back(to_json(Hit{entry.path, entry.name, 0, entry.name, true}));
    if (entry.size > kLargestSearched) continue;
    auto text = searchable_text(*folder, entry.path);
    if (!text) continue;
    std::string_view rest = *text;
    std::size_t line_hits = 0;
    std::uint32_t number = 0;
    while (!rest.empty()) {
      if (out.size() >= max_hits || line_hits >= kLineHitsPerFile) break;
      const std::size_t newline = rest.find('\n');
      std::string_view line = rest.substr(0, newline);
      rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
      ++number;
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (detail::lower(line).find(needle) == std::string::npos) continue;
      const std::string snippet(detail::first_chars(text::trim_white_space(line), kSnippetChars));
      out.push_back(to_json(Hit{entry.path, entry.name, number, snippet, false}));
      ++line_hits;
    }
  }
  return out;
}

}  // namespace quarn::usernotes
