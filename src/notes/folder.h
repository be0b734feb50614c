// Shared inside the usernotes module: the notes folder opened for one call, relative paths split into
// components, the derived folders, and the Unicode rules of names.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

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
