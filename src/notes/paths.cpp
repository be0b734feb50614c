/*
 * Turns the relative path texts that callers hand in into places under the app's "usernotes"
 * folder. components splits and checks a text, locate walks the parts from the opened folder, and
 * resolve gives back a plain path. Version folders go by a key that versions_key builds, which
 * packs a whole path into one directory name. root creates the base folder when needed, so the
 * functions that go through it touch the disk. The rest are helpers for text, times and JSON.
 */
#include <openssl/evp.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>

#include <chrono>
#include <cstring>
#include <format>
#include <system_error>

#include "core/text/utf8.h"
#include "notes/folder.h"

namespace quarn::usernotes {

namespace fs = std::filesystem;

namespace {
bool ascii_alnum(UChar32 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

namespace detail {

// Accepts Unicode letters and the three number categories, so "é" and "½" both pass, not just
// decimal digits.
bool is_alnum(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(cp);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// Replaces each character that is not kept with one "_", however many bytes it had: "a/é?" with
// extra "-" becomes "a_é_". The characters in extra count only when they are ASCII.
std::string clean(std::string_view text, std::string_view extra) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past the whole sequence and sets c negative when it is malformed, so start
    // to i is the character's raw bytes.
    U8_NEXT(p, i, length, c);
    const bool keep = c >= 0 && (c < 0x80 ? ascii_alnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos
                                          : is_alnum(static_cast<char32_t>(c)));
    if (keep)
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else
      out.push_back('_');
  }
  return out;
}

std::string lower(std::string_view text) {
  bool ascii = true;
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; Turkish rules would lower
  // "I" differently. The byte length can change ("İ" grows from 2 to 3), so offsets into the
  // result need not fit the original.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string_view first_chars(std::string_view text, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls before a whole character.
    // For "éab" and max 2, "é" and "a" are counted and the cut comes at "b", giving "éa" in 3
    // bytes. The result views the caller's text.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == max) return text.substr(0, i);
    ++count;
  }
  return text;
}

// Splits at "/" and "\" alike and drops empty and "." segments, so " a\./b//c " gives a, b, c. A
// ".." anywhere refuses the whole path and is not resolved. Blank text gives an empty list, not an
// error.
Answer<std::deque<std::string>> components(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return std::unexpected(std::string(fsx::kInvalidPath));
  const std::string valid = text::decode_utf8_lossy(relative);
  std::string_view trimmed = text::trim_white_space(valid);
  std::deque<std::string> out;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    std::size_t end = trimmed.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = trimmed.size();
    std::string_view segment = trimmed.substr(start, end - start);
    if (segment == "..") return std::unexpected(std::string(fsx::kInvalidPath));
    if (!segment.empty() && segment != ".") out.emplace_back(segment);
    start = end + 1;
  }
  return out;
}

Answer<fsx::Folder> open_notes(const platform::App& app) {
  auto path = root(app);
  if (!path) return std::unexpected(std::move(path.error()));
  return fsx::open_folder(*path);
}

Answer<Located> locate(const platform::App& app, std::string_view relative, fsx::WalkOptions options) {
  auto parts = components(relative);
  // The text is checked before the folder is opened, so a malformed path fails without touching
  // the disk.
  if (!parts) return std::unexpected(std::move(parts.error()));
  auto folder = open_notes(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto stop = fsx::walk(*folder, fsx::at_root(*folder), std::move(*parts), options);
  if (!stop) return std::unexpected(std::move(stop.error()));
  return Located{std::move(*folder), std::move(*stop)};
}

Answer<fsx::Fd> derived_dir(const fsx::Folder& root, std::initializer_list<std::string> names, bool create,
                            bool* missing) {
  // Starts from a duplicate, so the root's own descriptor stays with its folder and the caller
  // owns the one returned. Each name is then opened relative to the directory before it.
  fsx::Fd at = root.fd.dup();
  for (const std::string& name : names) {
    auto next = fsx::open_plain_dir(at.get(), name, create, missing);
    if (!next) return next;
    at = std::move(*next);
  }
  return at;
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace detail

Answer<fs::path> root(const platform::App& app) {
  auto data = app.app_data_dir();
  if (!data) return std::unexpected(std::format("app data dir unavailable: {}", data.error()));
  fs::path folder = *data / "usernotes";
  std::error_code ec;
  // A folder that already exists is no error here, so repeated calls are fine.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(std::format("create notes dir: {}", fsx::os_text(ec.value())));
  // Runs on each successful call, once the folder is known to exist.
  detail::on_first_open(folder);
  return folder;
}

Answer<fs::path> resolve(const platform::App& app, std::string_view relative) {
  auto parts = detail::components(relative);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // The walk is made for its errors and for the root path; where it stopped is not used. The
  // answer is joined from the components parsed above.
  auto located = detail::locate(app, relative);
  if (!located) return std::unexpected(std::move(located.error()));
  fs::path joined = located->root.path;
  for (const std::string& part : *parts) joined /= part;
  return joined;
}

namespace {

// The largest file name the system takes.
constexpr std::size_t kNameMax = 255;
// Room for "%~" and 64 hex digits after the part of a long key that stays readable.
constexpr std::size_t kHashedKeyPrefix = kNameMax - 2 - 64;

// The path a key is made of: White_Space trimmed, "\" read as "/", "" and "." segments dropped. ".." is
// kept as a plain name: versions never leave their folder, whatever the text.
std::string key_text(std::string_view relative) {
  const std::string valid = text::decode_utf8_lossy(relative);
  const std::string_view trimmed = text::trim_white_space(valid);
  std::string out;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    std::size_t end = trimmed.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = trimmed.size();
    const std::string_view segment = trimmed.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      // The separator goes only between segments, so "a//./b" and "a\b" both give "a/b" and share
      // one key.
      if (!out.empty()) out.push_back('/');
      out.append(segment);
    }
    start = end + 1;
  }
  return out;
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::string out;
  // Two digits per byte, leading zeros included, give the fixed 64 digits that kHashedKeyPrefix
  // leaves room for.
  for (unsigned int i = 0; i < length; ++i) out += std::format("{:02x}", digest[i]);
  return out;
}

}  // namespace

Answer<std::string> versions_key(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return std::unexpected(std::string(fsx::kInvalidPath));
  const std::string path = key_text(relative);
  // Each kept character or escaped character is one unit, so a long key is cut between units.
  std::string key;
  std::size_t readable = 0;  // the length of the units that fit before a hash
  const auto* p = reinterpret_cast<const std::uint8_t*>(path.data());
  const auto length = static_cast<std::int32_t>(path.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(p, i, length, c);
    // "_" and "%" are escaped as well, so "a/b_c.md" becomes "a%2Fb%5Fc.md" and a literal "%"
    // cannot pass for an escape.
    const bool keep = c >= 0 && (c < 0x80 ? ascii_alnum(c) || c == '-' || c == '.' || c == ' '
                                          : detail::is_alnum(static_cast<char32_t>(c)));
    if (keep)
      key.append(path, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    else
      for (std::int32_t b = start; b < i; ++b) key += std::format("%{:02X}", p[b]);
    // The limit is 255 - 2 - 64 = 189. If the key has 188 bytes and the next unit is "%2F", it
    // grows to 191 and readable stays at 188, so no escape is split.
    if (key.size() <= kHashedKeyPrefix) readable = key.size();
  }
  // The hash covers the whole path, so long paths with the same beginning still get different
  // keys. "~" never follows "%" in an escape, which keeps hashed keys apart from plain ones.
  if (key.size() > kNameMax) key = key.substr(0, readable) + "%~" + sha256_hex(path);
  // As whole keys these would name the versions folder itself or its parent. "../a" is fine, since
  // it becomes the plain name "..%2Fa".
  if (key.empty() || key == "." || key == "..") return std::unexpected(std::string(fsx::kInvalidPath));
  return key;
}

Answer<std::string> legacy_versions_key(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return std::unexpected(std::string(fsx::kInvalidPath));
  std::string slashed;
  slashed.reserve(relative.size() + 8);
  // Works on the raw text without trimming or dropping segments: "a/b.md" becomes "a__b.md", and
  // clean then keeps the underscores.
  for (char ch : relative) {
    if (ch == '\\' || ch == '/')
      slashed += "__";
    else
      slashed.push_back(ch);
  }
  std::string key = detail::clean(slashed, "-_. ");
  if (key.empty() || key == "." || key == "..") return std::unexpected(std::string(fsx::kInvalidPath));
  return key;
}

// Only builds the path; the version folder itself is not created here. The key comes first, so a
// refused path returns before root creates anything.
Answer<fs::path> versions_dir(const platform::App& app, std::string_view relative) {
  auto key = versions_key(relative);
  if (!key) return std::unexpected(std::move(key.error()));
  auto folder = root(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return *folder / ".quarn" / "versions" / *key;
}

// The suffix is added after the full name, so the note's own extension stays part of it.
fs::path sidecar_of(const fs::path& note) { return fs::path(note.native() + std::string(kSidecarSuffix)); }

// Converts to system time first, because the file clock may count from another epoch. No time, or
// one before 1970, gives 0, and fractions of a second are dropped.
std::uint64_t secs(std::optional<fs::file_time_type> time) {
  if (!time) return 0;
  const auto since = std::chrono::file_clock::to_sys(*time).time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

Json to_json(const Entry& e) {
  Json j = Json::object();
  j["path"] = e.path;
  j["name"] = e.name;
  j["dir"] = e.dir;
  j["size"] = e.size;
  j["created"] = e.created;
  j["modified"] = e.modified;
  return j;
}

Json to_json(const Version& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["at"] = v.at;
  j["size"] = v.size;
  return j;
}

Json to_json(const Hit& h) {
  Json j = Json::object();
  j["path"] = h.path;
  j["name"] = h.name;
  j["line"] = h.line;
  j["snippet"] = h.snippet;
  j["title_match"] = h.title_match;
  return j;
}

Json to_json(const SaveResult& r) {
  Json j = Json::object();
  j["modified"] = r.modified;
  j["size"] = r.size;
  return j;
}

}  // namespace quarn::usernotes
