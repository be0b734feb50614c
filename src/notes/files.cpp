// The file operations of the notes folder: list, read, write, mkdir, delete, rename, duplicate,
// exists and side files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace {

using detail::components;
using detail::open_notes;
using fsx::Kind;

// Shared by read() and read_text(), so a note and a side file with bad bytes fail with the same
// text.
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

std::string invalid() { return fsx::kInvalidPath; }

// A path a note may be given: no name on it hidden from the listing, and a last name that leaves room
// for the side file.
std::optional<std::string> refused_note_path(const std::deque<std::string>& parts) {
  if (auto refused = detail::refused_name(parts)) return refused;
  // The size is in bytes, not characters: a name of 100 three-byte characters counts as 300 and is
  // refused. The empty check comes first because back() needs an element.
  if (!parts.empty() && parts.back().size() > detail::kMaxNoteName) return std::string(detail::kNameTooLong);
  return std::nullopt;
}

// `relative` and a path below it, as one relative path text.
std::string below(std::string_view relative, const std::string& rest) { return std::string(relative) + "/" + rest; }

// The last component of a relative path and the folder that holds it.
struct Target {
  fsx::Position parent;      // deepest existing folder on the way when `parents_missing`
  std::string name;          // empty for the notes folder itself
  // Stays absent when `parents_missing`, since the name is then not examined; callers test both
  // together.
  Kind kind = Kind::absent;  // of `name`, not following
  // Filled along with `kind`; rename() compares its device and inode to recognise the source
  // folder.
  struct stat st {};
  bool parents_missing = false;
  bool is_root() const { return name.empty(); }
};

// Needs at least one part, since end() - 1 is undefined on an empty deque; callers deal with the
// notes folder itself beforehand. "a/b/c.md" gives a, b, and a single name gives an empty list,
// which keeps the walk at the notes folder.
std::deque<std::string> all_but_last(const std::deque<std::string>& parts) {
  return std::deque<std::string>(parts.begin(), parts.end() - 1);
}

// Walks to the folder holding the last component and examines the component without following it;
// a link there must still point inside.
Answer<Target> target(const fsx::Folder& folder, const std::deque<std::string>& parts) {
  Target t;
  if (parts.empty()) {
    // The notes folder has no holding folder here, so it serves as its own parent and `name` stays
    // empty. Its stat is still filled, which lets rename() recognise it as a source.
    t.parent = fsx::at_root(folder);
    t.kind = Kind::dir;
    if (::fstat(folder.fd.get(), &t.st) != 0) return std::unexpected(fsx::os_text(errno));
    return t;
  }
  // A link on the way, the last folder included, is followed (its target was checked to lie inside),
  // so every command reaches the same folder through it.
  auto up = fsx::walk(folder, fsx::at_root(folder), all_but_last(parts), {false, true, true});
  if (!up) return std::unexpected(std::move(up.error()));
  t.name = parts.back();
  // A name left over means the walk stopped before the last folder. That is not an error here:
  // remove() and sidecar_read() answer null for it, and rename() may still create the folders.
  if (!up->name.empty()) {
    t.parent = std::move(up->at);
    t.parents_missing = true;
    return t;
  }
  // The walk takes over the position it is given, so it gets a clone; the original becomes
  // `parent` below.
  auto leaf = fsx::walk(folder, up->at.clone(), {parts.back()}, {});
  if (!leaf) return std::unexpected(std::move(leaf.error()));
  t.parent = std::move(up->at);
  t.kind = leaf->kind;
  t.st = leaf->st;
  return t;
}

// The folder that will hold the last component, created with its missing ancestors.
Answer<fsx::Position> make_parent(const fsx::Folder& folder, const std::deque<std::string>& parts) {
  // Unlike the walk in target(), this one creates what is missing, so callers run their refusals
  // first and a refused call leaves no new folders behind.
  auto up = fsx::walk(folder, fsx::at_root(folder), all_but_last(parts), {true, true, true});
  if (!up) return std::unexpected(std::move(up.error()));
  // A name left over even though creation was on means something other than a folder stands on the
  // way.
  if (!up->name.empty()) return std::unexpected(fsx::os_text(ENOTDIR));
  // The last component is examined again from the folder actually reached.
  auto leaf = fsx::walk(folder, up->at.clone(), {parts.back()}, {});
  // The result is dropped; this walk matters for its error, which stops the caller before it
  // writes at that name.
  if (!leaf) return std::unexpected(std::move(leaf.error()));
  // The returned position owns the open descriptors. Callers must keep it while they use the
  // number from top().
  return std::move(up->at);
}

Answer<std::string> read_text(int dir, const std::string& name) {
  auto opened = fsx::open_regular(dir, name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // The cast makes the cap the largest size_t, so the text is read without a practical limit.
  auto bytes = fsx::read_capped(opened->fd.get(), static_cast<std::size_t>(-1));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The text ends up in a JSON string, which has to be UTF-8, so other bytes are refused and not
  // altered.
  if (!text::valid_utf8(*bytes)) return std::unexpected(std::string(kNotUtf8));
  return std::move(*bytes);
}

bool lstat_at(int dir, const std::string& name, struct stat& st) {
  // AT_SYMLINK_NOFOLLOW describes a link itself, so a dangling link still counts as a name in use.
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Inode numbers are unique only within one device, so both fields must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The suffix goes after the full note name, extension included, so "a.md" and "a.txt" have
// separate side files.
std::string sidecar_name(const std::string& name) { return name + std::string(kSidecarSuffix); }

}  // namespace

Answer<Json> root_path(const platform::App& app) {
  auto folder = root(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // A Unix path may hold bytes that are not UTF-8. The lossy decoding keeps the JSON valid, at the
  // price that such a path no longer matches the one on disk exactly.
  return Json(text::decode_utf8_lossy(folder->string()));
}

Answer<Json> list(const platform::App& app) {
  auto folder = root(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::vector<Entry> entries;
  // This is the listing walk of usernotes, not fsx::walk. It starts with an empty prefix at depth
  // 0, so entry paths are relative to the notes folder.
  walk(*folder, "", entries, 0);
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(entries.size());
  for (const Entry& e : entries) out.push_back(to_json(e));
  return out;
}

Answer<Json> read(const platform::App& app, std::string_view path) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The last component is followed here, unlike in target(), so a link to a note reads as that
  // note.
  auto stop = fsx::walk(*folder, fsx::at_root(*folder), *parts, {false, false, true});
  if (!stop) return std::unexpected(std::move(stop.error()));
  // A folder gets the same answer as a missing note.
  if (stop->parents_missing || stop->kind != Kind::file) return std::unexpected(std::string("not found"));
  bool not_regular = false;
  auto opened = fsx::open_regular(stop->at.top(), stop->name, &not_regular);
  // The entry may have changed since the walk. If it is no longer a regular file the answer stays
  // "not found"; other failures keep their own text.
  if (!opened) return std::unexpected(not_regular ? std::string("not found") : std::move(opened.error()));
  auto bytes = fsx::read_capped(opened->fd.get(), static_cast<std::size_t>(-1));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!text::valid_utf8(*bytes)) return std::unexpected(std::string(kNotUtf8));
  return Json(std::move(*bytes));
}

Answer<Json> write(const platform::App& app, std::string_view path, std::string_view content) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (auto refused = refused_note_path(*parts)) return std::unexpected(std::move(*refused));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // This look must come before the write: afterwards the file exists, and a new note could not be
  // told from an overwritten one when deciding about old versions.
  auto seen = fsx::walk(*folder, fsx::at_root(*folder), *parts, {false, false, true});
  if (!seen) return std::unexpected(std::move(seen.error()));
  // An empty name is the notes folder itself. A missing parent is fine at this point, because
  // make_parent creates it next.
  if (seen->name.empty() || (!seen->parents_missing && seen->kind == Kind::dir))
    return std::unexpected(std::string("path is a folder"));
  auto parent = make_parent(*folder, *parts);
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto written = fsx::write_atomic(parent->top(), parts->back(), content);
  if (!written) return std::unexpected(std::move(written.error()));
  // A new note starts without versions, whatever a note once at this path left.
  if (seen->parents_missing || seen->kind == Kind::absent) detail::drop_versions(*folder, path);
  // A time before 1970 is negative, and casting -1 to unsigned would give 18446744073709551615, so
  // it is reported as 0.
  const std::uint64_t modified = written->st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(written->st_mtim.tv_sec);
  return to_json(SaveResult{modified, static_cast<std::uint64_t>(written->st_size)});
}

Answer<Json> mkdir(const platform::App& app, std::string_view path) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (auto refused = detail::refused_name(*parts)) return std::unexpected(std::move(*refused));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto made = fsx::walk(*folder, fsx::at_root(*folder), *parts, {true, true, true});
  if (!made) return std::unexpected(std::move(made.error()));
  // The walk creates missing folders and enters existing ones, so a folder already there also
  // answers null. A name left over means something else holds it, hence EEXIST.
  if (!made->name.empty()) return std::unexpected(fsx::os_text(EEXIST));
  return Json(nullptr);
}

Answer<Json> remove(const platform::App& app, std::string_view path) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // An empty path, or one such as "." that reduces to nothing, would mean the whole notes folder,
  // so it is refused.
  if (parts->empty()) return std::unexpected(invalid());
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto t = target(*folder, *parts);
  if (!t) return std::unexpected(std::move(t.error()));
  // Deleting what is not there succeeds, so a repeated delete does no harm.
  if (t->parents_missing || t->kind == Kind::absent) return Json(nullptr);
  const int dir = t->parent.top();
  if (t->kind == Kind::dir) {
    // The versions of the notes inside go with them, also when the removal stops half-way.
    const int depth = static_cast<int>(parts->size());
    // The files are listed before the removal because their names are gone afterwards, and the
    // names are what leads to their versions.
    const std::vector<std::string> notes = detail::files_below(dir, t->name, depth);
    auto removed = fsx::remove_entry(dir, t->name);
    ::fsync(dir);
    // Holds the files that survived a failed removal. If a.md and b.md were listed and b.md
    // remains, a.md alone loses its versions. After a full removal the set is empty and the
    // versions of both go.
    std::set<std::string> left;
    if (!removed)
      for (std::string& rest : detail::files_below(dir, t->name, depth)) left.insert(std::move(rest));
    for (const std::string& rest : notes)
      if (!left.contains(rest)) detail::drop_versions(*folder, below(path, rest));
    // The error is reported after the versions are cleaned up, so a partial removal leaves none
    // behind for files that are gone.
    if (!removed) return std::unexpected(std::move(removed.error()));
    return Json(nullptr);
  }
  // A link goes itself, never what it points to.
  if (::unlinkat(dir, t->name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(fsx::os_text(errno));
  ::unlinkat(dir, sidecar_name(t->name).c_str(), 0);
  ::fsync(dir);
  detail::drop_versions(*folder, path);
  return Json(nullptr);
}

Answer<Json> rename(const platform::App& app, std::string_view from, std::string_view to) {
  auto from_parts = components(from);
  if (!from_parts) return std::unexpected(std::move(from_parts.error()));
  auto to_parts = components(to);
  if (!to_parts) return std::unexpected(std::move(to_parts.error()));
  // The hidden-name rule is applied to the destination and not to the source, so an entry with
  // such a name can still be renamed to a visible one.
  if (auto refused = detail::refused_name(*to_parts)) return std::unexpected(std::move(*refused));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto source = target(*folder, *from_parts);
  if (!source) return std::unexpected(std::move(source.error()));
  auto dest = target(*folder, *to_parts);
  if (!dest) return std::unexpected(std::move(dest.error()));

  if (source->parents_missing || source->kind == Kind::absent) return std::unexpected(std::string("not found"));
  // The room for a side file is required of notes and links, not of folders. It has to wait until
  // here because it depends on the kind of the source.
  if (source->kind != Kind::dir && !to_parts->empty() && to_parts->back().size() > detail::kMaxNoteName)
    return std::unexpected(std::string(detail::kNameTooLong));
  constexpr const char* kTaken = "a note or folder with that name already exists";
  if (dest->is_root() || (!dest->parents_missing && dest->kind != Kind::absent))
    return std::unexpected(std::string(kTaken));
  if (source->kind == Kind::dir) {
    // The destination's existing folders, the notes folder first: moving into any of them that is the
    // source itself would move the folder into itself.
    for (const fsx::Fd& up : dest->parent.stack) {
      // Moving "a" to "a/b/c" finds "a" among the open folders of the destination and is refused.
      // Comparing device and inode instead of text also catches a route through a link, and it
      // stops the notes folder itself from being moved.
      struct stat st {};
      if (::fstat(up.get(), &st) == 0 && same_file(st, source->st))
        return std::unexpected(std::string("cannot move a folder into itself"));
    }
  }
  auto parent = make_parent(*folder, *to_parts);
  if (!parent) return std::unexpected(std::move(parent.error()));
  // Both numbers are borrowed from `source` and `parent`, which keep the descriptors open until
  // the function ends.
  const int from_dir = source->parent.top();
  const int to_dir = parent->top();
  const std::string& to_name = to_parts->back();
  // RENAME_NOREPLACE makes the kernel refuse a taken name in the same step as the move, covering a
  // name that appeared after the check above.
  if (::renameat2(from_dir, source->name.c_str(), to_dir, to_name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return std::unexpected(std::string(kTaken));
    // EINVAL is what a file system without support for the flag answers, so that case goes on to
    // the plain rename. Any other error is final.
    if (errno != EINVAL) return std::unexpected(fsx::os_text(errno));
    struct stat st {};
    // Plain renameat would replace an existing file, so the name is looked up first.
    if (lstat_at(to_dir, to_name, st)) return std::unexpected(std::string(kTaken));
    if (::renameat(from_dir, source->name.c_str(), to_dir, to_name.c_str()) != 0)
      return std::unexpected(fsx::os_text(errno));
  }
  // The side file moves after the note and its result is ignored, as the note itself has already
  // moved. A stale side file at the new name is replaced.
  struct stat side {};
  if (lstat_at(from_dir, sidecar_name(source->name), side))
    ::renameat(from_dir, sidecar_name(source->name).c_str(), to_dir, sidecar_name(to_name).c_str());
  ::fsync(to_dir);
  ::fsync(from_dir);

  // Versions follow every note moved, also those inside a moved folder.
  if (source->kind == Kind::dir) {
    // The folder has already moved, so its files are listed at the new place; the part below it is
    // the same on both sides. Moving "a" to "b" with "x/n.md" inside takes the versions of
    // "a/x/n.md" to "b/x/n.md".
    for (const std::string& rest : detail::files_below(to_dir, to_name, static_cast<int>(to_parts->size())))
      detail::move_versions(*folder, below(from, rest), below(to, rest));
  } else {
    detail::move_versions(*folder, from, to);
  }
  return Json(nullptr);
}

Answer<Json> duplicate(const platform::App& app, std::string_view from, std::string_view to) {
  auto from_parts = components(from);
  if (!from_parts) return std::unexpected(std::move(from_parts.error()));
  auto to_parts = components(to);
  if (!to_parts) return std::unexpected(std::move(to_parts.error()));
  if (auto refused = refused_note_path(*to_parts)) return std::unexpected(std::move(*refused));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The source is followed while `beside` is not. If "l.md" links to "d/n.md", the content comes
  // from "d/n.md" but the side file is looked for next to "l.md".
  auto source = fsx::walk(*folder, fsx::at_root(*folder), *from_parts, {false, false, true});
  if (!source) return std::unexpected(std::move(source.error()));
  auto beside = target(*folder, *from_parts);  // where the source's side file lies
  if (!beside) return std::unexpected(std::move(beside.error()));
  auto dest = target(*folder, *to_parts);
  if (!dest) return std::unexpected(std::move(dest.error()));

  if (source->parents_missing || source->kind != Kind::file)
    return std::unexpected(std::string("only notes can be duplicated"));
  constexpr const char* kTaken = "a note with that name already exists";
  if (dest->is_root() || (!dest->parents_missing && dest->kind != Kind::absent))
    return std::unexpected(std::string(kTaken));
  // Folders are created after the source and destination checks, so a refused duplicate adds none.
  auto parent = make_parent(*folder, *to_parts);
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto opened = fsx::open_regular(source->at.top(), source->name);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto content = fsx::read_capped(opened->fd.get(), static_cast<std::size_t>(-1));
  if (!content) return std::unexpected(std::move(content.error()));
  // The last argument makes the write fail with EEXIST instead of replacing a note that appeared
  // since the check.
  auto written = fsx::write_atomic(parent->top(), to_parts->back(), *content, true);
  if (!written) {
    // Errors travel as text, so the case is recognised by comparing with the text os_text gives
    // for the same code.
    if (written.error() == fsx::os_text(EEXIST)) return std::unexpected(std::string(kTaken));
    return std::unexpected(std::move(written.error()));
  }
  // Copying the side file is best effort: a missing or unreadable one, or a failed write, still
  // leaves a successful duplicate. Its bytes are copied without a UTF-8 check.
  if (!beside->parents_missing) {
    bool not_regular = false;
    if (auto side = fsx::open_regular(beside->parent.top(), sidecar_name(beside->name), &not_regular)) {
      if (auto text = fsx::read_capped(side->fd.get(), static_cast<std::size_t>(-1)))
        (void)fsx::write_atomic(parent->top(), sidecar_name(to_parts->back()), *text, true);
    }
  }
  // Runs after the note is written, so a failed duplicate leaves the versions stored under `to`
  // alone.
  detail::drop_versions(*folder, to);  // the copy starts without versions
  return Json(nullptr);
}

Answer<Json> exists(const platform::App& app, std::string_view path) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto stop = fsx::walk(*folder, fsx::at_root(*folder), *parts, {false, false, true});
  if (!stop) return std::unexpected(std::move(stop.error()));
  // Folders count as existing too. As the walk follows the last component, a link is judged by
  // what it points to.
  return Json(!stop->parents_missing && stop->kind != Kind::absent);
}

Answer<Json> sidecar_read(const platform::App& app, std::string_view path) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->empty()) return std::unexpected(invalid());
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto note = target(*folder, *parts);
  if (!note) return std::unexpected(std::move(note.error()));
  // Null stands for "no side file" and is not an error. The note's own kind is not tested, so a
  // side file whose note is gone can still be read.
  if (note->parents_missing) return Json(nullptr);
  struct stat st {};
  const std::string side = sidecar_name(note->name);
  // A side file that is a link, or anything but a regular file, reads as absent.
  if (!lstat_at(note->parent.top(), side, st) || !S_ISREG(st.st_mode)) return Json(nullptr);
  auto text = read_text(note->parent.top(), side);
  if (!text) return std::unexpected(std::move(text.error()));
  return Json(std::move(*text));
}

Answer<Json> sidecar_write(const platform::App& app, std::string_view path, std::string_view json) {
  auto parts = components(path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->empty()) return std::unexpected(invalid());
  // The side file's name is longer than the note's by the suffix, so the limit is checked here
  // too, before the folder is opened.
  if (parts->back().size() > detail::kMaxNoteName) return std::unexpected(std::string(detail::kNameTooLong));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Called for its checks alone, before make_parent, so that a path it refuses creates no folders.
  if (auto note = target(*folder, *parts); !note) return std::unexpected(std::move(note.error()));
  // Missing folders are created and the note need not exist, so a side file may be stored before
  // its note.
  auto parent = make_parent(*folder, *parts);
  if (!parent) return std::unexpected(std::move(parent.error()));
  // The text is stored as given, without parsing. An existing side file is replaced, since the
  // no-replace argument that duplicate() passes is left out.
  auto written = fsx::write_atomic(parent->top(), sidecar_name(parts->back()), json);
  if (!written) return std::unexpected(std::move(written.error()));
  return Json(nullptr);
}

}  // namespace quarn::usernotes
