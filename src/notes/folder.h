// Shared inside the usernotes module: the notes folder opened for one call, relative paths split into
// components, the derived folders, and the Unicode rules of names.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notes/safe_fs.h"
#include "notes/usernotes.h"

namespace quarn::usernotes::detail {

// The notes folder (created when missing) opened as a descriptor.
Answer<fsx::Folder> open_notes(const platform::App& app);

// A relative path as components: Unicode White_Space trimmed, "\" read as "/", "" and "." dropped;
// ".." and U+0000 refused with "invalid path".
Answer<std::deque<std::string>> components(std::string_view relative);

// A relative path walked from the notes folder: the folder holding its last component and that
// component (empty name for the notes folder itself).
struct Located {
  fsx::Folder root;
  fsx::Stop stop;
};
Answer<Located> locate(const platform::App& app, std::string_view relative, fsx::WalkOptions options = {});

// A folder below the notes folder reached only through real folders (".quarn", "versions", key):
// any link on the way answers "invalid path"; `missing` reports an absent one when not creating.
Answer<fsx::Fd> derived_dir(const fsx::Folder& root, std::initializer_list<std::string> names, bool create,
                            bool* missing = nullptr);

// The wall clock in Unix milliseconds (0 before 1970): version ids and asset file names.
std::uint64_t now_ms();

// A name the listing hides at every level: ".quarn", "_exports", a side file's name, any name beginning
// with ".".
bool hidden_name(std::string_view name);

// Why a note or folder cannot be given this path, when one of its names is hidden from the listing (a
// note there would never be seen again); nothing otherwise.
std::optional<std::string> refused_name(const std::deque<std::string>& parts);

// The longest note name, in bytes, that leaves room for its side file's suffix.
inline constexpr std::size_t kMaxNoteName = 255 - kSidecarSuffix.size();
inline constexpr const char* kNameTooLong = "the name is too long";

// Appends an Entry for every visible file and folder below an open folder, as walk() does.
void walk_at(int dir, std::string_view prefix, std::vector<Entry>& out, int depth);

// The relative paths of the files (links included) below the folder `name` in `dir`, as walk_at lists
// them, `depth` being the number of components of the folder's relative path.
std::vector<std::string> files_below(int dir, const std::string& name, int depth);

// The versions of one note: removed, or moved to another key (replacing what lay there, which belonged
// to a note no longer at that path). Failures are ignored; nothing happens for a key without versions.
void drop_versions(const fsx::Folder& root, std::string_view relative);
void move_versions(const fsx::Folder& root, std::string_view from, std::string_view to);

// Run once per notes folder and process, before its first command goes on: removes the temporary files
// interrupted writes left and adopts the version folders of earlier builds.
void on_first_open(const std::filesystem::path& folder);

// The names in an open folder, "." and ".." left out, in the order the system yields them.
Answer<std::vector<std::string>> entry_names(int dir);

// Letters and digits in the Unicode sense: Alphabetic, or general category Nd, Nl or No.
bool is_alnum(char32_t c);

// Each character kept when alphanumeric or one of `extra`, otherwise "_"; an invalid UTF-8 sequence
// becomes one "_".
std::string clean(std::string_view text, std::string_view extra);

// The full Unicode lower-case mapping of valid UTF-8 text.
std::string lower(std::string_view text);

// The first `max` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t max);

}  // namespace quarn::usernotes::detail
