// Versions of a note: whole copies of its text in .quarn/versions/<key>/<id>.md.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <functional>
#include <mutex>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace {

// The number includes the version being written, so a snapshot keeps 49 of the earlier ones beside
// it.
constexpr std::size_t kKept = 50;

// Snapshots of one key run one at a time, so the newest version they compare against and the ids
// they pick are never raced; keys that share a stripe merely wait for each other.
std::mutex& key_lock(const std::string& key) {
  // The stripes are shared by the whole process and do not hold off another process, so a chosen
  // id can still turn out to be taken.
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<std::string>{}(key) % stripes.size()];
}

// Digits only after an optional "+", no overflow.
std::optional<std::uint64_t> read_id(std::string_view stem) {
  // The sign is removed here because from_chars takes none: "+12" reads as 12, while "++12" and
  // "12a" give nothing.
  if (stem.starts_with('+')) stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), value);
  if (error != std::errc() || end != stem.data() + stem.size()) return std::nullopt;
  return value;
}

// The text after the last ".", or nothing when the name has no "." past its first character.
std::optional<std::string_view> extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Only the last extension goes: "12.old.md" gives "12.old", which read_id refuses. A name such as
// ".md" stays whole and is refused too.
std::string_view stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

Answer<Json> snapshot(const platform::App& app, std::string_view path, std::string_view content) {
  auto key = versions_key(path);
  if (!key) return std::unexpected(std::move(key.error()));
  auto folder = detail::open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Held until the function returns, so that the comparison, the choice of id and the pruning all
  // rest on one listing.
  std::lock_guard lock(key_lock(*key));
  auto dir = detail::derived_dir(*folder, {".quarn", "versions", *key}, true);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto names = detail::entry_names(dir->get());
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<std::string> counted;
  for (std::string& n : *names)
    if (extension(n) == "md") counted.push_back(std::move(n));
  // This is text order, which equals age while the ids have equally many digits, as present-day
  // millisecond times do (13). The last name is then the newest and the first the oldest.
  std::stable_sort(counted.begin(), counted.end());

  // The clock is only the lowest candidate. If it reads 900 and the folder holds 1000.md, the loop
  // below raises the id to 1001.
  std::uint64_t next = detail::now_ms();
  if (!counted.empty()) {
    if (auto newest = fsx::open_regular(dir->get(), counted.back())) {
      // One byte more than the new text is enough to tell a longer version from an equal one
      // without reading it whole. When the newest version cannot be opened or read, the text is
      // saved as if it differed.
      auto text = fsx::read_capped(newest->fd.get(), content.size() + 1);
      if (text && *text == content) return Json(nullptr);
    }
    // Ids never go back, so a new version is always the newest and never lands on an earlier one.
    for (const std::string& n : counted)
      if (auto id = read_id(stem(n)); id && *id >= next) next = *id + 1;
  }
  while (true) {
    const std::string file = std::to_string(next) + ".md";
    auto written = fsx::write_atomic(dir->get(), file, content, true);
    if (written) break;
    // The error arrives as text, so a taken name is recognised by comparing it with the system's
    // text for EEXIST. Only that case tries the next id; any other failure ends the snapshot
    // before anything is pruned.
    if (written.error() != fsx::os_text(EEXIST)) return std::unexpected(std::move(written.error()));
    ++next;
  }
  // The listing predates the write, so the new file is not among these names: with 50 earlier
  // versions the excess is 1 and the oldest goes. A failed removal is ignored, since the next
  // snapshot lists the file again.
  if (counted.size() > kKept - 1) {
    const std::size_t excess = counted.size() - (kKept - 1);
    for (std::size_t i = 0; i < excess; ++i) ::unlinkat(dir->get(), counted[i].c_str(), 0);
    ::fsync(dir->get());
  }
  return Json(nullptr);
}

Answer<Json> versions(const platform::App& app, std::string_view path) {
  auto key = versions_key(path);
  if (!key) return std::unexpected(std::move(key.error()));
  auto folder = detail::open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  bool missing = false;
  auto dir = detail::derived_dir(*folder, {".quarn", "versions", *key}, false, &missing);
  // A note that was never saved as a version has no folder, which is an empty history and not an
  // error.
  if (!dir && missing) return Json::array();
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto names = detail::entry_names(dir->get());
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<Version> found;
  for (const std::string& n : *names) {
    const auto id = read_id(stem(n));
    if (!id) continue;
    struct stat st {};
    const bool known = ::fstatat(dir->get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // The id keeps its spelling, so "007" is listed as "007" and version_read can build the same
    // file name from it. A file that cannot be examined is still listed, with size 0.
    found.push_back(Version{std::string(stem(n)), *id, known ? static_cast<std::uint64_t>(st.st_size) : 0});
  }
  std::stable_sort(found.begin(), found.end(), [](const Version& a, const Version& b) { return a.at > b.at; });
  Json out = Json::array();
  for (const Version& v : found) out.push_back(to_json(v));
  return out;
}

Answer<Json> version_read(const platform::App& app, std::string_view path, std::string_view id) {
  // Digits alone keep separators and ".." out of the file name built from the id below.
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected(std::string("invalid version"));
  auto key = versions_key(path);
  if (!key) return std::unexpected(std::move(key.error()));
  auto folder = detail::open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto dir = detail::derived_dir(*folder, {".quarn", "versions", *key}, false);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto opened = fsx::open_regular(dir->get(), std::string(id) + ".md");
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto bytes = fsx::read_capped(opened->fd.get(), static_cast<std::size_t>(-1));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!text::valid_utf8(*bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return Json(std::move(*bytes));
}

namespace detail {

Answer<std::vector<std::string>> entry_names(int dir) {
  // closedir also closes the descriptor it was given, so the listing works on a duplicate and the
  // caller's `dir` stays open.
  const int raw = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (raw < 0) return std::unexpected(fsx::os_text(errno));
  DIR* listing = ::fdopendir(raw);
  if (listing == nullptr) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(raw);
    return std::unexpected(fsx::os_text(error));
  }
  // The duplicate shares its offset with `dir`, which an earlier listing may have left at the end.
  ::rewinddir(listing);
  std::vector<std::string> out;
  while (dirent* entry = ::readdir(listing)) {
    std::string_view n = entry->d_name;
    if (n != "." && n != "..") out.emplace_back(n);
  }
  ::closedir(listing);
  return out;
}

namespace {

// A link to a folder does not count as one, so the callers below leave it alone.
bool is_dir_at(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Does its work as far as it can and reports nothing: a path without a key or a missing versions
// folder leaves nothing to drop.
void drop_versions(const fsx::Folder& root, std::string_view relative) {
  auto key = versions_key(relative);
  if (!key) return;
  auto versions = derived_dir(root, {".quarn", "versions"}, false);
  if (!versions) return;
  if (is_dir_at(versions->get(), *key)) (void)fsx::remove_entry(versions->get(), *key);
}

void move_versions(const fsx::Folder& root, std::string_view from, std::string_view to) {
  auto from_key = versions_key(from);
  auto to_key = versions_key(to);
  // Two spellings of one path, such as "a//b.md" and "a/b.md", share a key. Going on would delete
  // the history as the target's before it could be moved.
  if (!from_key || !to_key || *from_key == *to_key) return;
  auto versions = derived_dir(root, {".quarn", "versions"}, false);
  if (!versions) return;
  // What lies under the new key belonged to a note that is no longer there.
  if (is_dir_at(versions->get(), *to_key)) (void)fsx::remove_entry(versions->get(), *to_key);
  // The target has to be gone by now, because renameat does not replace a folder that has entries.
  // When the source has no history, the note simply starts without one at its new path.
  if (is_dir_at(versions->get(), *from_key))
    ::renameat(versions->get(), from_key->c_str(), versions->get(), to_key->c_str());
  ::fsync(versions->get());
}

}  // namespace detail

}  // namespace quarn::usernotes
