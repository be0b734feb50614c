#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <format>
#include <system_error>
#include <thread>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace {

constexpr int kMaxDepth = 24;

std::uint64_t seconds(const struct statx_timestamp& t) {
  return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec);
}

// A visible name of a folder and what examining it gave.
struct Found {
  std::string raw;   // as the system spells it
  std::string name;  // as listed
  struct statx sx {};
  bool examined = false;
};

// A folder with more visible names than this has them examined by a few threads at once: on a folder
// of thousands of notes the examination, one system call a name, is most of the listing's time.
constexpr std::size_t kExaminedAlone = 1024;
constexpr unsigned kExaminers = 4;

void examine(int dir, std::vector<Found>& found) {
  auto range = [&found, dir](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      found[i].examined =
          ::statx(dir, found[i].raw.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &found[i].sx) == 0;
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned parts = found.size() <= kExaminedAlone ? 1 : std::min(kExaminers, cores);
  const std::size_t step = (found.size() + parts - 1) / std::max(parts, 1u);
  std::vector<std::jthread> helpers;
  for (unsigned k = 1; k < parts; ++k) {
    const std::size_t from = std::min(found.size(), k * step);
    const std::size_t to = std::min(found.size(), from + step);
    try {
      helpers.emplace_back(range, from, to);
    } catch (const std::system_error&) {
      range(from, to);  // no thread to be had: this one does the part
    }
  }
  range(0, std::min(found.size(), step));
}  // the helpers are joined here

void walk_fd(int dir, std::string_view prefix, std::vector<Entry>& out, int depth) {
  if (depth > kMaxDepth) return;
  std::vector<Found> found;
  {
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
      std::string name = text::decode_utf8_lossy(raw_name);
      if (detail::hidden_name(name)) continue;
      found.push_back(Found{std::string(raw_name), std::move(name)});
    }
    ::closedir(listing);
  }
  examine(dir, found);
  for (Found& f : found) {
    if (!f.examined) continue;
    const struct statx& sx = f.sx;
    Entry e;
    e.path = prefix.empty() ? f.name : std::string(prefix) + "/" + f.name;
    e.name = std::move(f.name);
    e.modified = (sx.stx_mask & STATX_MTIME) ? seconds(sx.stx_mtime) : 0;
    const std::uint64_t born = (sx.stx_mask & STATX_BTIME) ? seconds(sx.stx_btime) : 0;
    e.created = born == 0 ? e.modified : born;
    e.dir = S_ISDIR(sx.stx_mode);
    e.size = e.dir ? 0 : sx.stx_size;
    const std::string path = e.path;
    out.push_back(std::move(e));
    if (S_ISDIR(sx.stx_mode)) {
      // Entered without following: a folder swapped for a link in between is skipped.
      fsx::Fd sub(::openat(dir, f.raw.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) walk_fd(sub.get(), path, out, depth + 1);
    }
  }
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
