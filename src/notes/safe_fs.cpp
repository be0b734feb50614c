/*
 * Walks paths one component at a time from an open folder descriptor, and reads, replaces and
 * removes entries relative to a descriptor. The walk keeps a stack of open real folders as its
 * position and a queue of components still to visit; a followed link's target is spliced into the
 * front of that queue, so its parts meet the same checks as the original path. Absolute targets,
 * and climbs above the root, are first turned back into components counted from the root. A walk
 * ends in a Stop, whose folder and name fit the dir and name parameters of the other functions.
 */
#include "notes/safe_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <format>

#include "core/text/os_error.h"

namespace quarn::usernotes::fsx {

namespace {

constexpr int kMaxLinks = 40;
std::atomic<StepHook> step_hook{nullptr};

void before_open(const std::string& name) {
  // The pointer is loaded once into a local, so a concurrent reset cannot turn it null between the
  // test and the call.
  if (StepHook hook = step_hook.load(std::memory_order_relaxed)) hook(name);
}

std::deque<std::string> split(std::string_view text) {
  std::deque<std::string> out;
  std::size_t start = 0;
  // Empty pieces are dropped: "/a//b/" gives "a" and "b", and an empty text or "/" gives nothing.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Errors of examining or entering a component: a name too long keeps the system's text; anything
// else that stops the examination refuses the path, so a check never passes by failing.
std::string refusal(int error) { return error == ENAMETOOLONG ? os_text(error) : std::string(kInvalidPath); }

Answer<std::string> read_link(int dir, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
  if (n < 0) return std::unexpected(refusal(errno));
  // readlinkat writes no terminating null, so the length comes from its result alone.
  target.resize(static_cast<std::size_t>(n));
  return target;
}

// An absolute link target as components below the notes folder: the longest existing prefix is
// canonicalised (links outside resolved), what does not exist yet is kept as written.
Answer<std::deque<std::string>> inside_components(const Folder& root, const std::string& target) {
  std::deque<std::string> parts = split(target);
  std::deque<std::string> rest;
  // Each round moves the last component from parts to rest until realpath succeeds. With root "/n"
  // and target "/n/a/new/x" where only "/n/a" exists, two rounds fail, rest becomes new, x, and
  // the answer is a, new, x.
  while (true) {
    std::string prefix = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) prefix += (i ? "/" : "") + parts[i];
    char* real = ::realpath(prefix.c_str(), nullptr);
    if (real != nullptr) {
      std::string canonical(real);
      ::free(real);
      std::deque<std::string> out;
      if (canonical == root.canonical) {
        out = {};
      } else if (canonical.size() > root.canonical.size() && canonical.starts_with(root.canonical) &&
                 canonical[root.canonical.size()] == '/') {
        // The slash test above keeps siblings out: "/n2" starts with "/n" but is not below it.
        out = split(std::string_view(canonical).substr(root.canonical.size()));
      } else {
        return std::unexpected(std::string(kInvalidPath));
      }
      out.insert(out.end(), rest.begin(), rest.end());
      return out;
    }
    if ((errno != ENOENT && errno != ENOTDIR) || parts.empty()) return std::unexpected(refusal(errno));
    rest.push_front(parts.back());
    parts.pop_back();
  }
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

// An empty Fd and a failed duplication both give an empty Fd, so test the result where failure
// matters.
Fd Fd::dup() const { return Fd(fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0)); }

std::string os_text(int error) { return text::os_error_text(error); }

void set_step_hook(StepHook hook) { step_hook.store(hook); }

Answer<Folder> open_folder(const std::filesystem::path& path) {
  Folder folder;
  folder.path = path;
  folder.fd = Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.fd) return std::unexpected(os_text(errno));
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::unexpected(os_text(errno));
  folder.canonical = real;
  ::free(real);
  return folder;
}

Position Position::clone() const {
  Position copy;
  // Separate descriptors let the copy be popped and extended while the original position stays
  // usable.
  for (const Fd& fd : stack) copy.stack.push_back(fd.dup());
  return copy;
}

Position at_root(const Folder& root) {
  Position p;
  p.stack.push_back(root.fd.dup());
  return p;
}

// Expects a stat taken without following; otherwise a link would be reported as its target's kind.
Kind kind_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Kind::dir;
  if (S_ISREG(st.st_mode)) return Kind::file;
  if (S_ISLNK(st.st_mode)) return Kind::link;
  return Kind::other;
}

Answer<Stop> walk(const Folder& root, Position from, std::deque<std::string> components, WalkOptions options) {
  Position at = std::move(from);
  int links = 0;
  while (!components.empty()) {
    std::string name = std::move(components.front());
    components.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // The first entry is the root and is never popped, which keeps top() valid. The stack holds
      // real folders, so ".." after a followed link means the parent of the folder reached, not of
      // the link.
      if (at.stack.size() > 1) {
        at.stack.pop_back();
        continue;
      }
      // Above the notes folder (only a link's target gets here): what follows may still lead back
      // inside, so it is resolved as an absolute target.
      std::string absolute = root.canonical + "/..";
      // With root "/u/n", a link in it to "../n/a" arrives here with "a" preceded by "n" still
      // queued; "/u/n/../n/a" resolves to "/u/n/a" and leaves the single component a.
      for (const std::string& rest : components) absolute += "/" + rest;
      auto inside = inside_components(root, absolute);
      if (!inside) return std::unexpected(std::move(inside.error()));
      components = std::move(*inside);
      // The new components count from the root, so the position has to restart there too. The link
      // count carries on.
      at = at_root(root);
      continue;
    }
    const bool last = components.empty();
    struct stat st {};
    if (::fstatat(at.top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error != ENOENT) return std::unexpected(refusal(error));
      // A missing final name is created only with enter_last; otherwise it is reported as absent
      // and left to the caller. EEXIST from mkdirat is accepted because the name is queued again
      // and examined afresh, so a link that appeared meanwhile takes the link branch.
      if (options.create && (!last || options.enter_last)) {
        if (::mkdirat(at.top(), name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(os_text(errno));
        components.push_front(std::move(name));  // examine what is there now
        continue;
      }
      // For a/b/c with b missing, the answer is the folder a, the name b and parents_missing set;
      // c is dropped.
      return Stop{std::move(at), std::move(name), Kind::absent, {}, !last};
    }
    const Kind kind = kind_of(st);
    if (kind == Kind::link) {
      // The 40th link is still followed and the 41st refused, which also ends links that point at
      // each other.
      if (++links > kMaxLinks) return std::unexpected(std::string(kInvalidPath));
      auto target = read_link(at.top(), name);
      if (!target) return std::unexpected(std::move(target.error()));
      std::deque<std::string> via;
      Position base;
      if (!target->empty() && target->front() == '/') {
        auto inside = inside_components(root, *target);
        if (!inside) return std::unexpected(std::move(inside.error()));
        via = std::move(*inside);
        base = at_root(root);
      } else {
        via = split(*target);
        // A clone is needed because the unfollowed-link case below still returns the original
        // position.
        base = at.clone();
      }
      if (last && !options.follow_last) {
        // The link itself is what the caller uses; its target only has to pass the same check.
        WalkOptions check{false, true, true};
        // The check creates nothing, and it follows final links itself, so the recursion goes no
        // deeper than one level. A target that lies inside but does not exist passes, since an
        // absent stop is not an error.
        auto checked = walk(root, std::move(base), std::move(via), check);
        if (!checked) return std::unexpected(std::move(checked.error()));
        return Stop{std::move(at), std::move(name), Kind::link, st, false};
      }
      // Pushing in reverse keeps the order: a target x/y with z still queued becomes x, y, z.
      for (auto it = via.rbegin(); it != via.rend(); ++it) components.push_front(std::move(*it));
      at = std::move(base);
      continue;
    }
    if (kind == Kind::dir && (!last || options.enter_last)) {
      before_open(name);
      Fd next(::openat(at.top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) {
        if (errno == ENOENT) return Stop{std::move(at), std::move(name), Kind::absent, {}, !last};
        return std::unexpected(refusal(errno));  // ELOOP / ENOTDIR: swapped for a link or a file
      }
      at.stack.push_back(std::move(next));
      continue;
    }
    if (!last) {
      // A folder cannot be created below a non-folder. Without create, "a.txt/b" stops at a.txt
      // with kind file and parents_missing set, so check that flag before trusting kind.
      if (options.create) return std::unexpected(os_text(ENOTDIR));
      return Stop{std::move(at), std::move(name), kind, st, true};
    }
    return Stop{std::move(at), std::move(name), kind, st, false};
  }
  // Also reached for an empty component list. The stat is left zeroed here; it does not describe
  // the folder.
  return Stop{std::move(at), {}, Kind::dir, {}, false};
}

Answer<Fd> open_plain_dir(int dir, const std::string& name, bool create, bool* missing) {
  if (missing != nullptr) *missing = false;
  // The first round may create the folder and the second opens it. EEXIST from mkdirat is harmless
  // because that second open still refuses a link or a non-folder.
  for (int attempt = 0; attempt < 2; ++attempt) {
    before_open(name);
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd) return fd;
    const int error = errno;
    if (error == ENOENT && create && attempt == 0) {
      if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(os_text(errno));
      continue;
    }
    if (error == ENOENT) {
      if (missing != nullptr) *missing = true;
      return std::unexpected(os_text(error));
    }
    if (error == ENAMETOOLONG) return std::unexpected(os_text(error));
    return std::unexpected(std::string(kInvalidPath));
  }
  return std::unexpected(os_text(ENOENT));
}

Answer<Opened> open_regular(int dir, const std::string& name, bool* not_regular) {
  if (not_regular != nullptr) *not_regular = false;
  before_open(name);
  Opened opened;
  opened.fd = Fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!opened.fd) return std::unexpected(os_text(errno));
  // The type is read from the descriptor, so it describes the file actually opened even if the
  // name has since changed hands.
  if (::fstat(opened.fd.get(), &opened.st) != 0) return std::unexpected(os_text(errno));
  if (!S_ISREG(opened.st.st_mode)) {
    if (not_regular != nullptr) *not_regular = true;
    return std::unexpected(std::string("not a regular file"));
  }
  return opened;
}

Answer<std::string> read_capped(int fd, std::size_t cap) {
  std::string out;
  char buf[1 << 16];
  while (out.size() < cap) {
    // The request never exceeds what is left of cap. A result of exactly cap bytes does not show
    // whether more follows; a caller that must know passes one byte more than its limit.
    const std::size_t want = std::min(sizeof buf, cap - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_text(errno));
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

// ".~" and 16 hexadecimal digits: hidden from listings, unique per write, and short enough that any
// name the folder accepts for a note leaves room for it.
std::string temporary_name() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) random = 0;
  // If getrandom fails, the process id and counter still separate the names: process 5 at count 3
  // gives ".~0000000500000003". The clean-up of leftover files matches this exact form, so change
  // both together.
  random ^= (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1);
  return std::format(".~{:016x}", random);
}

Answer<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_text(errno));
    // A write may take only part of the data; the rest goes out in the next round.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Answer<struct stat> write_atomic(int dir, const std::string& name, std::string_view data, bool no_replace) {
  std::string temp;
  int file = -1;
  for (int attempt = 0; attempt < 16 && file < 0; ++attempt) {
    temp = temporary_name();
    file = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name collision is retried, with a new name, for at most 16 attempts.
    if (file < 0 && errno != EEXIST) return std::unexpected(os_text(errno));
  }
  if (file < 0) return std::unexpected(os_text(EEXIST));
  // Every failure from here on removes the temporary file, so none is left beside the note.
  auto fail = [&](std::string text) -> Answer<struct stat> {
    if (file >= 0) ::close(file);
    ::unlinkat(dir, temp.c_str(), 0);
    return std::unexpected(std::move(text));
  };
  if (auto written = write_all(file, data); !written) return fail(std::move(written.error()));
  // Syncing before the rename keeps a crash from leaving the final name on content that never
  // reached the disk.
  if (::fsync(file) != 0) return fail(os_text(errno));
  struct stat st {};
  if (::fstat(file, &st) != 0) return fail(os_text(errno));
  const int closed = ::close(file);
  // Cleared even when close failed, so that fail does not close a number another thread may have
  // been given since.
  file = -1;
  if (closed != 0) return fail(os_text(errno));
  const int renamed = no_replace ? ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE)
                                 : ::renameat(dir, temp.c_str(), dir, name.c_str());
  if (renamed != 0) return fail(os_text(errno));
  ::fsync(dir);
  // The folder sync's result is not reported, because the new content already stands under its
  // name.
  return st;
}

namespace {

Answer<void> remove_tree_at(int dir, const std::string& name, int depth) {
  // Trying unlinkat first removes files and links as themselves; a folder answers EISDIR or EPERM
  // and goes on below.
  if (::unlinkat(dir, name.c_str(), 0) == 0) return {};
  if (errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return std::unexpected(os_text(errno));
  Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) return std::unexpected(os_text(errno));
  if (depth > 4096) return std::unexpected(os_text(ELOOP));
  // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and sub
  // stays open for removing the children.
  const int raw = ::fcntl(sub.get(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = raw < 0 ? nullptr : ::fdopendir(raw);
  if (listing == nullptr) {
    const int error = errno;
    if (raw >= 0) ::close(raw);
    return std::unexpected(os_text(error));
  }
  // Names are gathered and the listing closed before anything is removed, so removals cannot
  // disturb readdir and each recursion level holds one descriptor fewer.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(listing);
  for (const std::string& child : names)
    if (auto removed = remove_tree_at(sub.get(), child, depth + 1); !removed) return removed;
  // The folder must be empty by now; an entry added since the listing makes this fail, with the
  // earlier removals already done.
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return std::unexpected(os_text(errno));
  return {};
}

}  // namespace

Answer<void> remove_entry(int dir, const std::string& name) { return remove_tree_at(dir, name, 0); }

}  // namespace quarn::usernotes::fsx
