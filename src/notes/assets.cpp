// Images saved from the editor (.quarn/assets), exports (_exports) and the look-up the "usernote"
// scheme serves from.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <format>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace {

// The limit is written out in this text while the checks use kMaxAssetBytes, so the two must
// change together.
constexpr const char* kTooLarge = "image is too large (64 MB limit)";

// The last "/"-separated component that names something; nothing for "", "/", "." or a name ending
// in "..".
std::optional<std::string_view> last_component(std::string_view name) {
  // Empty and "." parts never replace the last one found, so "a/b/" and "a/b/." both give "b". A
  // ".." does replace it: "a/.." ends with nothing, while "../b" gives "b".
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last == "..") return std::nullopt;
  return last;
}

// The fallback serves two cases: the name has no usable component, or cleaning leaves nothing of
// it.
std::string cleaned(std::string_view name, std::string_view extra, std::string_view fallback) {
  auto last = last_component(name);
  if (!last) return std::string(fallback);
  std::string out = detail::clean(*last, extra);
  return out.empty() ? std::string(fallback) : out;
}

// Changes A to Z only, whatever the locale; other bytes, including those of UTF-8 characters, pass
// through.
std::string ascii_lower_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Collects the integers of one top-level array member; anything else there stops the parse.
class ByteArraySax : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ByteArraySax(std::string_view key) : key_(key) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(v ? "boolean `true`" : "boolean `false`"); }
  bool number_integer(number_integer_t v) override {
    // Numbers outside the wanted array are skipped. The parser sends literals without a minus sign
    // to number_unsigned, so the ones seen here are negative: -1 fails, while -0 arrives as 0 and
    // is stored.
    if (!in_array()) return true;
    if (v < 0 || v > 255) return fail(std::format("invalid value: integer `{}`, expected u8", v));
    return push(static_cast<std::uint8_t>(v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!in_array()) return true;
    if (v > 255) return fail(std::format("invalid value: integer `{}`, expected u8", v));
    return push(static_cast<std::uint8_t>(v));
  }
  // An integer too large for 64 bits also arrives here, since nlohmann falls back to a
  // floating-point value; inside the array it is refused like any other fraction.
  bool number_float(number_float_t, const string_t& s) override { return scalar("floating point `" + s + "`"); }
  bool string(string_t& s) override { return scalar("string \"" + s + "\""); }
  bool binary(binary_t&) override { return scalar("byte array"); }
  bool start_object(std::size_t) override {
    if (in_array()) return fail("invalid type: map, expected u8");
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Each key overwrites the flag, and the depth test keeps a key of the same name in a nested
    // object from matching.
    current_ = depth_ == 1 && k == key_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (in_array()) return fail("invalid type: sequence, expected u8");
    ++depth_;
    // The depth has already been raised, so 2 means an array that is directly a member of the
    // top-level object. found_ stays set after the array closes, which is how a second array under
    // the same key is detected.
    if (depth_ == 2 && current_) {
      if (found_) return fail("duplicate field");
      found_ = array_ = true;
    }
    return true;
  }
  bool end_array() override {
    // Checked before the depth drops, so that it matches the level start_array set. Arrays under
    // other keys leave the flags alone.
    if (array_ && depth_ == 2) array_ = current_ = false;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(e.what());
  }

  std::vector<std::uint8_t> bytes;
  std::string error;
  // Tells an empty array, which is valid and yields no bytes, from a key that never held an array.
  bool found_ = false;

 private:
  bool in_array() const { return array_ && depth_ == 2; }
  bool scalar(const std::string& what) {
    if (in_array()) return fail("invalid type: " + what + ", expected u8");
    if (depth_ == 1 && current_) return fail("invalid type: " + what + ", expected a sequence");
    return true;
  }
  bool push(std::uint8_t b) {
    // Tested before the push, so bytes never grows past the limit and an oversized array stops the
    // parse early.
    if (bytes.size() == kMaxAssetBytes) return fail(kTooLarge);
    bytes.push_back(b);
    return true;
  }
  // Returning false makes the parser stop; the first message is kept.
  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
  std::string key_;
  // Number of objects and arrays now open. For {"k":[7,8]} with key "k", the object raises it to
  // 1, the array raises it to 2 and sets array_, and 7 and 8 are pushed. Nested containers inside
  // the wanted array are refused, so the depth stays at 2 until it closes.
  int depth_ = 0;
  bool current_ = false;
  bool array_ = false;
};

}  // namespace

std::string asset_file_name(std::string_view name) { return cleaned(name, "-_.", "image.png"); }
std::string export_file_name(std::string_view name) { return cleaned(name, "-_. ", "export.md"); }

std::string asset_content_type(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // A leading dot does not start an extension: ".png" is served as plain bytes, while "a.PNG" is
  // lowered and matches "png".
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string ext = ascii_lower_copy(file_name.substr(dot + 1));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "avif") return "image/avif";
  if (ext == "bmp") return "image/bmp";
  return "application/octet-stream";
}

Answer<std::vector<std::uint8_t>> decode_byte_array(std::string_view json_text, std::string_view key) {
  ByteArraySax sax(key);
  // Each element takes at least a digit and a separator or bracket, so half the text length bounds
  // the count: "[1,2,3]" has 7 characters and reserves 3. The cap keeps a huge text from reserving
  // more than the limit.
  sax.bytes.reserve(std::min(json_text.size() / 2, kMaxAssetBytes));
  const bool ok = nlohmann::json::sax_parse(json_text.begin(), json_text.end(), &sax);
  if (!ok) return std::unexpected(sax.error.empty() ? std::string("the arguments are not valid JSON") : sax.error);
  if (!sax.found_) return std::unexpected(std::format("missing field `{}`", key));
  // The move is needed because a member of a local object is not moved implicitly on return;
  // without it the whole image would be copied.
  return std::move(sax.bytes);
}

Answer<Json> save_asset(const platform::App& app, std::string_view name, std::string_view bytes) {
  // Checked before the notes folder is opened, so an oversized image touches nothing on disk.
  if (bytes.size() > kMaxAssetBytes) return std::unexpected(std::string(kTooLarge));
  auto folder = detail::open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto dir = detail::derived_dir(*folder, {".quarn", "assets"}, true);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // The millisecond prefix separates images saved under the same name at different times.
  const std::string file = std::format("{}-{}", detail::now_ms(), asset_file_name(name));
  if (auto written = fsx::write_atomic(dir->get(), file, bytes); !written)
    return std::unexpected(std::move(written.error()));
  return Json("usernote://assets/" + file);
}

namespace {

// The export folder: "_exports", or "_exports 2", "_exports 3", ... when a file of the user's holds the
// name. A link there is refused, never followed.
Answer<std::pair<std::string, fsx::Fd>> exports_dir(const fsx::Folder& folder) {
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? std::string("_exports") : std::format("_exports {}", n);
    struct stat st {};
    // Without AT_SYMLINK_NOFOLLOW a link to a regular file would look like a file and be passed
    // over. As it stands, a link, a directory or a name that cannot be examined goes on to
    // derived_dir, and its error ends the search.
    if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
        !S_ISLNK(st.st_mode))
      continue;
    auto dir = detail::derived_dir(folder, {name}, true);
    if (!dir) return std::unexpected(std::move(dir.error()));
    return std::pair{name, std::move(*dir)};
  }
  return std::unexpected(fsx::os_text(EEXIST));
}

// "plan.md", then "plan (2).md", "plan (3).md", ...: the number goes before the extension.
std::string numbered(const std::string& file, int n) {
  if (n == 1) return file;
  // Only the last dot counts: "a.tar.gz" becomes "a.tar (2).gz", and ".md", having no stem,
  // becomes ".md (2)".
  const auto dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::format("{} ({})", file, n);
  return std::format("{} ({}){}", file.substr(0, dot), n, file.substr(dot));
}

}  // namespace

// An export never replaces a file: an earlier export, or anything else, keeps its name and the new one
// is numbered.
Answer<Json> export_note(const platform::App& app, std::string_view name, std::string_view content) {
  const std::string cleaned_name = export_file_name(name);
  auto folder = detail::open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto dir = exports_dir(*folder);
  if (!dir) return std::unexpected(std::move(dir.error()));
  for (int n = 1; n < 10000; ++n) {
    const std::string file = numbered(cleaned_name, n);
    // The write itself finds out whether the name is taken, so no separate check can go stale in
    // between. Errors are plain texts, hence the comparison with os_text(EEXIST): that one moves
    // on to the next number, and another failure ends the export.
    auto written = fsx::write_atomic(dir->second.get(), file, content, true);
    // File-system paths may hold bytes that are not UTF-8, which nlohmann refuses when it
    // serialises a string.
    if (written) return Json(text::decode_utf8_lossy((folder->path / dir->first / file).string()));
    if (written.error() != fsx::os_text(EEXIST)) return std::unexpected(std::move(written.error()));
  }
  return std::unexpected(fsx::os_text(EEXIST));
}

// Each failure, from a refused name to an unreadable file, answers nullopt, so the caller cannot
// tell them apart.
std::optional<Asset> asset_lookup(const platform::App& app, std::string_view decoded_path) {
  while (decoded_path.starts_with('/')) decoded_path.remove_prefix(1);
  if (!decoded_path.starts_with("assets/")) return std::nullopt;
  const std::string_view file = decoded_path.substr(7);
  // The explicit length 3 keeps the NUL in the set; taken as a C string, the literal would end
  // before it. A ".." is refused anywhere in the name, so "a..b.png" is not found either.
  if (file.empty() || file.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      file.find("..") != std::string_view::npos)
    return std::nullopt;
  auto folder = detail::open_notes(app);
  if (!folder) return std::nullopt;
  auto dir = detail::derived_dir(*folder, {".quarn", "assets"}, false);
  if (!dir) return std::nullopt;
  auto opened = fsx::open_regular(dir->get(), std::string(file));
  if (!opened) return std::nullopt;
  auto bytes = fsx::read_capped(opened->fd.get(), static_cast<std::size_t>(-1));
  if (!bytes) return std::nullopt;
  return Asset{std::move(*bytes), asset_content_type(file)};
}

}  // namespace quarn::usernotes
