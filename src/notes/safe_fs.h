// Descriptor-based access to the notes folder: every path a page names is walked from an open
// descriptor of the notes folder, one component at a time, so the check that a path stays inside and
// the use of it are the same operation.
//
// Rules the walk keeps:
//   - a real folder is entered with openat(O_DIRECTORY | O_NOFOLLOW), so a folder swapped for a link
//     after it was examined is refused ("invalid path"), never followed;
//   - a symbolic link is followed only after its target, resolved by these same rules (relative
//     targets from the link's folder, absolute ones canonicalised and mapped back below the notes
//     folder), was found to lie inside; ".." above the notes folder, a target outside it, more than 40
//     links on one walk and a component that cannot be examined (no permission) answer "invalid path";
//     a name longer than the system allows answers the system's text;
//   - final components are used without following: files are replaced by rename, removed with
//     unlinkat, opened with O_NOFOLLOW.
//
// Thread safety: the functions keep no shared state except the test hook; any number may run at once.
// Descriptors are owned by Fd and closed with it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::usernotes::fsx {

template <class T>
using Answer = std::expected<T, std::string>;

inline constexpr const char* kInvalidPath = "invalid path";

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  Fd dup() const;

 private:
  int fd_ = -1;
};

// The notes folder as one call sees it: an open descriptor, its path as joined, and its canonical
// form (for mapping absolute link targets back inside).
struct Folder {
  Fd fd;
  std::filesystem::path path;
  std::string canonical;
};
Answer<Folder> open_folder(const std::filesystem::path& path);

// Real folders from the notes folder (first) down to the current one.
struct Position {
  std::vector<Fd> stack;
  int top() const { return stack.back().get(); }
  Position clone() const;
};
Position at_root(const Folder& root);

enum class Kind { absent, dir, file, link, other };
Kind kind_of(const struct stat& st);

// Where a walk stopped.
struct Stop {
  Position at;                   // the folder that holds `name` (or, with an empty name, the folder reached)
  std::string name;              // the component the walk stopped at; empty when every component was entered
  Kind kind = Kind::absent;      // of `name`, not following it
  struct stat st {};             // lstat of `name` when it exists
  bool parents_missing = false;  // a component before `name` does not exist (or is not a folder)
};

struct WalkOptions {
  bool create = false;       // create missing folders (0777 before the umask) on the way
  bool enter_last = false;   // enter the last component when it is a folder (or a link to one)
  bool follow_last = false;  // follow a link in the last component (always checked, even when not followed)
};

// Walks `components` (already split; "" and "." skipped, ".." steps up and is refused above the notes
// folder) from `from`.
Answer<Stop> walk(const Folder& root, Position from, std::deque<std::string> components, WalkOptions options);

// The folder `name` directly in `dir`, never through a link: created when missing if `create`. A link
// or a non-folder there answers "invalid path"; `missing` (when not creating) reports absence.
Answer<Fd> open_plain_dir(int dir, const std::string& name, bool create, bool* missing = nullptr);

// A regular file `name` in `dir`, opened for reading without following and without blocking on a FIFO.
// Answers the descriptor and its length; a link answers ELOOP's text, a non-regular file `not_regular`.
struct Opened {
  Fd fd;
  struct stat st {};
};
Answer<Opened> open_regular(int dir, const std::string& name, bool* not_regular = nullptr);

// Reads at most `cap` bytes of an open file.
Answer<std::string> read_capped(int fd, std::size_t cap);

// Writes `data` as the new content of `name` in `dir`: a unique hidden temporary file created
// exclusively (mode 0666 before the umask), written and fsynced, renamed over `name` (a link there is
// replaced, not followed) and the folder fsynced. With `no_replace` the rename fails with EEXIST when
// `name` exists. On every failure the temporary file is removed. Answers the written file's stat.
Answer<struct stat> write_atomic(int dir, const std::string& name, std::string_view data, bool no_replace = false);

// Removes `name` in `dir`: a folder with everything inside (links inside removed, never followed),
// anything else with unlinkat. ENOENT is success.
Answer<void> remove_entry(int dir, const std::string& name);

// The system's text for errno.
std::string os_text(int error);

// Test seam: called with the component's name after a component was examined and before it is
// opened. Tests swap folders for links in it; production leaves it empty.
using StepHook = void (*)(const std::string& name);
void set_step_hook(StepHook hook);

}  // namespace quarn::usernotes::fsx
