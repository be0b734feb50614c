// What the first use of a notes folder in a process tidies before any command goes on: the temporary
// files of writes that never finished, and the version folders earlier builds named with keys that two
// notes could share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <format>
#include <map>
#include <mutex>
#include <set>

#include "notes/folder.h"

namespace quarn::usernotes::detail {

namespace {

// Deep enough for every folder a page can name (the listing goes 25 levels down) and for ".quarn".
constexpr int kSweepDepth = 32;

// The only temporary name form writes use: ".~" and 16 lower-case hex digits.
bool temporary(std::string_view name) {
  if (name.size() != 18 || !name.starts_with(".~")) return false;
  for (char c : name.substr(2))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Folders are entered without following links, so nothing outside the notes folder is looked at.
void sweep(int dir, int depth) {
  auto names = entry_names(dir);
  if (!names) return;
  bool removed = false;
  for (const std::string& name : *names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kSweepDepth) continue;
      fsx::Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) sweep(sub.get(), depth + 1);
    } else if (S_ISREG(st.st_mode) && temporary(name)) {
      removed = ::unlinkat(dir, name.c_str(), 0) == 0 || removed;
    }
  }
  if (removed) ::fsync(dir);
}

// A legacy folder goes to the one note whose path gives its key. When no note or more than one note
// does (the key was shared, or its note is gone), it cannot be told whose versions these are, so they
// are attached to none and kept aside in ".quarn/unclaimed versions".
void adopt_legacy_versions(const fsx::Folder& folder) {
  auto versions = derived_dir(folder, {".quarn", "versions"}, false);
  if (!versions) return;
  auto names = entry_names(versions->get());
  if (!names) return;
  std::vector<std::string> legacy;
  for (const std::string& name : *names) {
    struct stat st {};
    // Keys of this build never hold "_"; a legacy key without one names the same note as the new key.
    if (name.find('_') != std::string::npos &&
        ::fstatat(versions->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      legacy.push_back(name);
  }
  if (legacy.empty()) return;

  std::vector<Entry> entries;
  walk_at(folder.fd.get(), "", entries, 0);
  std::map<std::string, std::vector<std::string>> claimants;
  for (const Entry& e : entries)
    if (!e.dir)
      if (auto key = legacy_versions_key(e.path)) claimants[*key].push_back(e.path);

  const int from = versions->get();
  for (const std::string& name : legacy) {
    auto it = claimants.find(name);
    if (it != claimants.end() && it->second.size() == 1) {
      auto key = versions_key(it->second.front());
      if (key && ::renameat2(from, name.c_str(), from, key->c_str(), RENAME_NOREPLACE) == 0) continue;
    }
    auto aside = derived_dir(folder, {".quarn", "unclaimed versions"}, true);
    if (!aside) continue;
    for (int n = 1; n < 1000; ++n) {
      const std::string to = n == 1 ? name : std::format("{} {}", name, n);
      if (::renameat2(from, name.c_str(), aside->get(), to.c_str(), RENAME_NOREPLACE) == 0) break;
      if (errno != EEXIST && errno != ENOTEMPTY) break;
    }
    ::fsync(aside->get());
  }
  ::fsync(from);
}

}  // namespace

void on_first_open(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::set<std::string> opened;
  std::lock_guard lock(mutex);
  if (opened.contains(path.string())) return;
  auto folder = fsx::open_folder(path);
  if (!folder) return;
  opened.insert(path.string());
  sweep(folder->fd.get(), 0);
  adopt_legacy_versions(*folder);
}

}  // namespace quarn::usernotes::detail
