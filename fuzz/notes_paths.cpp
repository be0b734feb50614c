// Fuzz target: relative paths of the notes folder, through the path-taking calls of notes/usernotes.h,
// against a notes folder laid out anew for every input in a temporary directory. Beside the folder
// lie a directory of its own and a twin whose name starts with the folder's ("usernotes-twin"), and
// the folder holds links to both, a link inside, a loop and a dangling link.
//
// Properties, for any one or two paths and any content:
//   - every path resolve() accepts names, by the kernel's own resolution (links followed), a place
//     inside the notes folder (for a path that does not exist yet: its nearest existing ancestor);
//   - a note write() accepts is read back, through the kernel, at that resolved place, with the content
//     written;
//   - no call, accepted or refused, changes anything outside the notes folder.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "notes/usernotes.h"
#include "platform/app.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using quarn::fuzz::check;
using quarn::fuzz::HeadlessApp;

fs::path real(const fs::path& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? fs::path(buffer) : fs::path();
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything below a folder outside the notes folder: each entry's kind, size, mode and content.
std::map<std::string, std::string> snapshot_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::ostringstream what;
    what << st.st_mode << ' ' << st.st_size;
    if (S_ISREG(st.st_mode)) what << ' ' << slurp(it->path());
    out[fs::relative(it->path(), folder).string()] = what.str();
  }
  return out;
}

struct Place {
  fs::path data;   // the application data directory
  fs::path notes;  // data/usernotes
  fs::path notes_real;
  fs::path outside;  // data/outside
  fs::path twin;     // data/usernotes-twin
};

const Place& place() {
  static const Place p = [] {
    // In memory where the system has it: every write of the notes folder syncs to disk. The run
    // never ends through a hook of ours, so each start removes the folders of runs that are over.
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("quarn-fuzz-notes-")) continue;
      const long pid = std::strtol(name.c_str() + 17, nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
    std::string pattern = (base / ("quarn-fuzz-notes-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    check(made != nullptr, "a temporary directory");
    Place out;
    out.data = made;
    out.notes = out.data / "usernotes";
    out.outside = out.data / "outside";
    out.twin = out.data / "usernotes-twin";
    for (const fs::path& dir : {out.outside, out.twin}) {
      fs::create_directories(dir / "deep");
      std::ofstream(dir / "secret.md") << "kept";
      std::ofstream(dir / "deep" / "x.md") << "kept too";
    }
    return out;
  }();
  return p;
}

void lay_out(const Place& p) {
  std::error_code ec;
  fs::remove_all(p.notes, ec);
  fs::create_directories(p.notes / "sub" / "inner");
  std::ofstream(p.notes / "a.md") << "alpha";
  std::ofstream(p.notes / "sub" / "b.md") << "beta";
  fs::create_directory_symlink("sub", p.notes / "in");
  fs::create_directory_symlink("../outside", p.notes / "out");
  fs::create_directory_symlink(p.twin, p.notes / "twin");
  fs::create_symlink("../outside/secret.md", p.notes / "leak.md");
  fs::create_symlink("loop", p.notes / "loop");
  fs::create_symlink("missing/nowhere", p.notes / "dangling");
}

// Inside the notes folder as the kernel resolves it. A missing path counts by its nearest existing
// ancestor, a dangling link by where its target would be.
bool inside(const Place& p, const fs::path& path, int hops = 0) {
  if (hops > 40 || path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    const fs::path resolved = real(path);
    const auto ends = std::mismatch(p.notes_real.begin(), p.notes_real.end(), resolved.begin(), resolved.end());
    return !resolved.empty() && ends.first == p.notes_real.end();
  }
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0) return false;
    const fs::path to(std::string(target, static_cast<std::size_t>(n)));
    return inside(p, to.is_absolute() ? to : path.parent_path() / to, hops + 1);
  }
  if (path.parent_path() == path) return false;
  return inside(p, path.parent_path(), hops + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace un = quarn::usernotes;
  if (size == 0) return 0;
  Place& p = const_cast<Place&>(place());
  static HeadlessApp app(p.data);
  static const auto outside_before = snapshot_of(p.outside);
  static const auto twin_before = snapshot_of(p.twin);
  lay_out(p);
  if (p.notes_real.empty()) p.notes_real = real(p.notes);

  // The operation, then up to three texts separated by a tab: a path, a second path, the content.
  const unsigned op = data[0] % 10;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t tab = i < 2 ? rest.find('\t') : std::string_view::npos;
    parts[i] = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  }
  const std::string_view path = parts[0], other = parts[1], content = parts[2];

  if (const auto resolved = un::resolve(app, path)) check(inside(p, *resolved), "a resolved path lies inside");
  if (const auto resolved = un::resolve(app, other)) check(inside(p, *resolved), "a resolved path lies inside");

  switch (op) {
    case 0:
      if (un::write(app, path, content)) {
        const auto resolved = un::resolve(app, path);
        check(resolved.has_value(), "a written path resolves");
        check(inside(p, *resolved), "a written note lies inside");
        check(slurp(*resolved) == content, "a written note reads back");
      }
      break;
    case 1:
      (void)un::mkdir(app, path);
      break;
    case 2:
      (void)un::remove(app, path);
      break;
    case 3:
      (void)un::rename(app, path, other);
      break;
    case 4:
      (void)un::duplicate(app, path, other);
      break;
    case 5:
      (void)un::sidecar_write(app, path, content);
      break;
    case 6:
      (void)un::snapshot(app, path, content);
      (void)un::versions(app, path);
      (void)un::version_read(app, path, other);
      break;
    case 7:
      (void)un::read(app, path);
      (void)un::sidecar_read(app, path);
      (void)un::exists(app, path);
      break;
    case 8:
      (void)un::save_asset(app, path, content);
      (void)un::export_note(app, path, content);
      (void)un::asset_lookup(app, path);
      break;
    default:
      (void)un::list(app);
      (void)un::search(app, path, 20);
      break;
  }

  check(snapshot_of(p.outside) == outside_before, "nothing outside the notes folder changes");
  check(snapshot_of(p.twin) == twin_before, "nothing in the folder's name twin changes");
  return 0;
}
