#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <format>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace {

constexpr int kMaxDepth = 24;

std::uint64_t seconds(const struct statx_timestamp& t) {
  return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec);
}

void walk_fd(int dir, std::string_view prefix, std::vector<Entry>& out, int depth) {
  if (depth > kMaxDepth) return;
  const int raw = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (raw < 0) return;
  DIR* listing = ::fdopendir(raw);
  if (listing == nullptr) {
    ::close(raw);
    return;
  }
  // The duplicate shares its offset with `dir`, which an earlier listing may have left at the end.
  ::rewinddir(listing);
  while (dirent* entry = ::readdir(listing)) {
    const std::string_view raw_name = entry->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    const std::string name = text::decode_utf8_lossy(raw_name);
    if (detail::hidden_name(name)) continue;
    struct statx sx {};
    if (::statx(dir, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
    Entry e;
    e.path = prefix.empty() ? name : std::string(prefix) + "/" + name;
    e.name = name;
    e.modified = (sx.stx_mask & STATX_MTIME) ? seconds(sx.stx_mtime) : 0;
    const std::uint64_t born = (sx.stx_mask & STATX_BTIME) ? seconds(sx.stx_btime) : 0;
    e.created = born == 0 ? e.modified : born;
    e.dir = S_ISDIR(sx.stx_mode);
    e.size = e.dir ? 0 : sx.stx_size;
    const std::string path = e.path;
    out.push_back(std::move(e));
    if (S_ISDIR(sx.stx_mode)) {
      // Entered without following: a folder swapped for a link in between is skipped.
      fsx::Fd sub(::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) walk_fd(sub.get(), path, out, depth + 1);
    }
  }
  ::closedir(listing);
}

}  // namespace

namespace detail {

bool hidden_name(std::string_view name) {
  return name == ".quarn" || name == "_exports" || name.ends_with(kSidecarSuffix) || name.starts_with(".");
}

std::optional<std::string> refused_name(const std::deque<std::string>& parts) {
  for (const std::string& name : parts) {
    if (name.starts_with(".")) return std::string("a name cannot begin with \".\"");
    if (name == "_exports") return std::string("\"_exports\" is the name of the export folder");
    if (name.ends_with(kSidecarSuffix)) return std::format("a name cannot end in \"{}\"", kSidecarSuffix);
  }
  return std::nullopt;
}

void walk_at(int dir, std::string_view prefix, std::vector<Entry>& out, int depth) { walk_fd(dir, prefix, out, depth); }

std::vector<std::string> files_below(int dir, const std::string& name, int depth) {
  std::vector<std::string> out;
  fsx::Fd folder(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return out;
  std::vector<Entry> entries;
  walk_fd(folder.get(), "", entries, depth);
  for (Entry& e : entries)
    if (!e.dir) out.push_back(std::move(e.path));
  return out;
}

}  // namespace detail

void walk(const std::filesystem::path& folder, std::string_view prefix, std::vector<Entry>& out, int depth) {
  fsx::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) walk_fd(dir.get(), prefix, out, depth);
}

}  // namespace quarn::usernotes
