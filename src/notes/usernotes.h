// The user's notes folder: an ordinary directory tree the pages reach only through the un_* commands
// and the "usernote" scheme. Nothing of it lives in the store; every call derives its paths again.
//
// On-disk layout, inside "usernotes" in the application data directory:
//
// | path                                   | content                                    | written by       |
// |----------------------------------------|--------------------------------------------|------------------|
// | <relative path>                        | a note, canvas document or any other file  | un_write         |
// | <relative path>.quarn.json             | the note's side file, one JSON text        | un_sidecar_write |
// | .quarn/versions/<versions key>/<id>.md | one saved version; id = Unix milliseconds  | un_snapshot      |
// | .quarn/unclaimed versions/<legacy key> | versions of earlier builds no note claims  | first open       |
// | .quarn/assets/<ms>-<cleaned name>      | an image saved from the editor, as sent    | un_save_asset    |
// | _exports/<cleaned name>                | an exported note (Markdown or HTML)        | un_export        |
// | .~<16 hex digits> beside the target    | the temporary file of a write under way    | every write      |
//
// Versions key: see versions_key below; one-to-one, so a history belongs to one note. Versions follow
// a note through every rename or move (its folder's too) and go with it on every delete (its folder's
// too); a note new at a path never inherits versions left there. Folders keyed as earlier builds did
// are adopted at the first open by the one note that gives that key, or by none (kept aside).
//
// Names: the listing hides ".quarn", "_exports", "*.quarn.json" and every name beginning with "." at
// every level, so no note or folder may be given such a name; a note's name leaves room for its side
// file's suffix. An export never replaces a file: a taken name is numbered (" (2)", " (3)", ...), and
// when "_exports" is a file of the user's the folder is "_exports 2" (" 3", ...).
//
// First open: the first call on a notes folder in a process removes the temporary files interrupted
// writes left (that name form only) and adopts legacy version folders before any command goes on.
//
// Path safety: a relative path is split at "/" and "\" ("" and "." skipped; "..", U+0000 refused
// with "invalid path" before any system call) and walked from a descriptor of the notes folder
// (notes/safe_fs.h): links are followed only when their target lies inside, derived folders (".quarn",
// its "versions/<key>" and "assets", "_exports") and the files in them are never reached through a
// link, and final components are replaced, copied to and removed without following.
//
// Writes: every file (notes, side files, versions, assets, exports, duplicates) is written to a unique
// temporary file, fsynced, renamed into place and its folder fsynced, so a crash leaves the old or the
// new content, never part of one.
//
// Errors are the texts the pages show: "app data dir unavailable: <shell's text>", "create notes
// dir: <system text>", "invalid path", the refused names ("a name cannot begin with \".\"", "\"_exports\"
// is the name of the export folder", "a name cannot end in \".quarn.json\"", "the name is too long"),
// and the system texts "<description> (os error <n>)".
//
// Thread safety: no state is kept and no lock is taken, except that snapshots of one versions key run
// one at a time and that calls wait while the first open of their notes folder tidies it. Any number of calls may run
// at once on worker threads; two writes of one note each leave one whole text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/json.h"

namespace quarn::usernotes {

template <class T>
using Answer = std::expected<T, std::string>;

// One listed file or folder. On the wire it is the row [path, dir, size, created, modified]: the name is
// the path's last segment, and a folder of ten thousand notes answers in rows of about 45 bytes rather
// than records of 110.
struct Entry {
  std::string path;  // relative, segments joined with "/"
  std::string name;
  bool dir = false;
  std::uint64_t size = 0;      // 0 for a folder; a link's own length
  std::uint64_t created = 0;   // birth time in Unix seconds, `modified` when unknown
  std::uint64_t modified = 0;  // Unix seconds, 0 when unknown
};

struct Version {
  std::string id;        // decimal digits
  std::uint64_t at = 0;  // the id's value, Unix milliseconds
  std::uint64_t size = 0;
};

struct Hit {
  std::string path;
  std::string name;
  std::uint32_t line = 0;  // 1-based; 0 for a match on the name
  std::string snippet;     // the line trimmed and cut to 240 characters, or the name
  bool title_match = false;
};

struct SaveResult {
  std::uint64_t modified = 0;
  std::uint64_t size = 0;
};

Json to_json(const Entry& e);
Json to_json(const Version& v);
Json to_json(const Hit& h);
Json to_json(const SaveResult& r);

// The notes folder, created (with parents, 0777 before the umask) when missing; not canonicalised.
Answer<std::filesystem::path> root(const platform::App& app);

// The path a relative path names inside the notes folder (as joined, so links inside keep their
// names); need not exist. "invalid path" for "..", U+0000, a link whose target lies outside, a
// component that cannot be examined, or a link loop.
Answer<std::filesystem::path> resolve(const platform::App& app, std::string_view relative);

// Appends an Entry for every visible file and folder below `folder`, pre-order, in the order the
// system yields them; 25 levels at most (depth 0 is the notes folder). Links are never entered.
// Unreadable folders and entries are left out; never fails.
void walk(const std::filesystem::path& folder, std::string_view prefix, std::vector<Entry>& out, int depth);

// The versions key of a note: its relative path with Unicode White_Space trimmed, "\" read as "/" and
// "" and "." segments dropped, then every character that is not alphanumeric, "-", "." or the space
// written as "%" and two upper-case hex digits per UTF-8 byte ("Work/plan.md" -> "Work%2Fplan.md").
// One-to-one, so two notes never share a history; a key longer than a file name may be keeps its first
// part and ends in "%~" and the SHA-256 of the path in hex. "invalid path" when the key is empty, "."
// or "..", or the text holds U+0000. A key never holds "_", which tells it from a legacy key.
Answer<std::string> versions_key(std::string_view relative);
// The key earlier builds used, still read when a folder of them is adopted: the text as passed, "\"
// and "/" -> "__", every other character that is not alphanumeric, "-", "_", "." or the space -> "_".
// Not one-to-one ("a/b.md" and "a__b.md" share "a__b.md").
Answer<std::string> legacy_versions_key(std::string_view relative);
// The notes folder joined with ".quarn", "versions" and the key; creates nothing but the notes folder.
Answer<std::filesystem::path> versions_dir(const platform::App& app, std::string_view relative);

// The side-file path of a resolved note path: its text with ".quarn.json" appended.
std::filesystem::path sidecar_of(const std::filesystem::path& note);
inline constexpr std::string_view kSidecarSuffix = ".quarn.json";

// Whole seconds since the Unix epoch; 0 for no time or a time before it.
std::uint64_t secs(std::optional<std::filesystem::file_time_type> time);

// Cleaned file names: each character stays when alphanumeric or one of "-_." (assets) or "-_. "
// (exports), otherwise becomes "_"; the last "/"-component of `name` is taken first, and an empty
// result becomes the fallback.
std::string asset_file_name(std::string_view name);
std::string export_file_name(std::string_view name);

// The content type of an asset by its file name's extension (lower-cased); no "ico" row.
std::string asset_content_type(std::string_view file_name);

struct Asset {
  std::string bytes;
  std::string content_type;
};
// The bytes of "assets/<file name>" (leading "/" removed) from the assets folder, or nothing for any
// other path, a name with "/", "\", "..", or U+0000, a file that is missing, not regular or a link, or
// an assets folder reached through a link.
std::optional<Asset> asset_lookup(const platform::App& app, std::string_view decoded_path);

// The largest image un_save_asset takes.
inline constexpr std::size_t kMaxAssetBytes = 64u << 20;

// Decodes the byte array under `key` of a JSON object text straight into a buffer, never building a
// document of it: "image is too large (64 MB limit)" past kMaxAssetBytes, `bad_value` for a member
// that is not an integer 0 to 255 or a key that is missing or not an array.
Answer<std::vector<std::uint8_t>> decode_byte_array(std::string_view json_text, std::string_view key);

// The command bodies; arguments as the pages send them, answers as the pages receive them.
Answer<Json> root_path(const platform::App& app);
Answer<Json> list(const platform::App& app);
Answer<Json> read(const platform::App& app, std::string_view path);
Answer<Json> write(const platform::App& app, std::string_view path, std::string_view content);
Answer<Json> mkdir(const platform::App& app, std::string_view path);
Answer<Json> remove(const platform::App& app, std::string_view path);
Answer<Json> rename(const platform::App& app, std::string_view from, std::string_view to);
Answer<Json> duplicate(const platform::App& app, std::string_view from, std::string_view to);
Answer<Json> exists(const platform::App& app, std::string_view path);
Answer<Json> sidecar_read(const platform::App& app, std::string_view path);
Answer<Json> sidecar_write(const platform::App& app, std::string_view path, std::string_view json);
Answer<Json> snapshot(const platform::App& app, std::string_view path, std::string_view content);
Answer<Json> versions(const platform::App& app, std::string_view path);
Answer<Json> version_read(const platform::App& app, std::string_view path, std::string_view id);
Answer<Json> save_asset(const platform::App& app, std::string_view name, std::string_view bytes);
Answer<Json> export_note(const platform::App& app, std::string_view name, std::string_view content);
Answer<Json> search(const platform::App& app, std::string_view query, std::optional<std::uint32_t> limit);

}  // namespace quarn::usernotes
