/*
 * Decodes a feed's release record from parser events instead of a finished JSON tree. The reader
 * follows the nesting depth and the field whose value comes next, fills the manifest as values
 * arrive and stops the parse by returning false at the first fault. decode_raw_manifest() runs the
 * parse and then asks the reader for the record or the error, so a reader serves one document.
 */
#include "updates/manifest.h"

#include <array>
#include <format>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/ipc/command.h"
#include "core/text/json_read.h"

namespace quarn::update {
namespace {

// The values index both kFieldNames and seen_, so the order must match theirs; `other` lies past
// the end of both and must not be used as an index.
enum class Field { version, notes, pub_date, other };

constexpr std::array<const char*, 3> kFieldNames = {"version", "notes", "pub_date"};

Field field_of(std::string_view key) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (key == kFieldNames[i]) return static_cast<Field>(i);
  return Field::other;
}

// nlohmann's object parser keeps the last of two equal keys silently; the events show every key, so
// a repeated field is caught here.
class ManifestReader : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool string(string_t& value) override { return scalar(Json(value)); }
  // JSON text never produces this event, but the base class requires the override.
  bool binary(binary_t&) override { return fail("invalid type: byte array, expected a string"); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    return nested("map");
  }
  bool key(string_t& name) override {
    // Keys of nested objects belong to skipped values: in {"x":{"version":1},"version":"2.0.0"}
    // the inner key comes at depth 2 and does not count as a duplicate.
    if (depth_ != 1) return true;
    current_ = field_of(name);
    if (current_ == Field::other) return true;
    bool& seen = seen_[static_cast<std::size_t>(current_)];
    if (seen) return fail(std::format("duplicate field `{}`", name));
    // Marked at the key, before its value is seen, so a repeat fails even if both values are
    // equal.
    seen = true;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return fail("invalid type: sequence, expected struct RawManifest");
    return nested("sequence");
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Malformed JSON is reported in the parser's own words.
    return fail(e.what());
  }

  std::expected<RawManifest, std::string> result(bool parsed) {
    if (!parsed) return std::unexpected(error_.empty() ? std::string("invalid JSON") : error_);
    // Index 0 is Field::version. The other two fields may be missing and then stay empty.
    if (!seen_[0]) return std::unexpected(std::string("missing field `version`"));
    return std::move(manifest_);
  }

 private:
  bool fail(std::string text) {
    // Keeps the first fault; a later one does not overwrite it.
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  // An object or array as a value: skipped below the top level unless it is one of the fields.
  bool nested(const char* kind) {
    // For example, {"notes":{}} gives "invalid type: map, expected a string or null for field
    // `notes`".
    if (depth_ == 1 && current_ != Field::other)
      return fail(std::format("invalid type: {}, expected {} for field `{}`", kind, expected_of(current_),
                              kFieldNames[static_cast<std::size_t>(current_)]));
    // Matched by the decrement in end_object() or end_array(), so depth 1 is reached again once
    // the skipped value closes.
    ++depth_;
    return true;
  }

  static const char* expected_of(Field field) { return field == Field::version ? "a string" : "a string or null"; }

  bool scalar(const Json& value) {
    if (depth_ == 0) return fail(std::format("invalid type: {}, expected struct RawManifest", describe_json(value)));
    if (depth_ != 1 || current_ == Field::other) return true;
    const Field field = std::exchange(current_, Field::other);
    // A null is accepted for notes and pub_date and leaves them empty; version must be a string,
    // which is why its case below can dereference the text unchecked.
    const bool allowed = value.is_string() || (value.is_null() && field != Field::version);
    if (!allowed)
      return fail(std::format("invalid type: {}, expected {} for field `{}`", describe_json(value), expected_of(field),
                              kFieldNames[static_cast<std::size_t>(field)]));
    std::optional<std::string> text;
    if (value.is_string()) text = value.get<std::string>();
    switch (field) {
      case Field::version:
        manifest_.version = std::move(*text);
        break;
      case Field::notes:
        manifest_.notes = std::move(text);
        break;
      case Field::pub_date:
        manifest_.pub_date = std::move(text);
        break;
      case Field::other:
        break;
    }
    return true;
  }

  // Open objects and arrays: 0 before the top-level object, 1 directly inside it, more within a
  // skipped value.
  int depth_ = 0;
  // The field whose value is expected next, or `other` when that value is to be skipped.
  Field current_ = Field::other;
  std::array<bool, 3> seen_{};
  RawManifest manifest_;
  std::string error_;
};

}  // namespace

std::expected<RawManifest, std::string> decode_raw_manifest(std::string_view body) {
  ManifestReader reader;
  // Strict: the document must end after the object (white space aside); a NUL byte is no end.
  const bool parsed = text::sax_parse_json(body, &reader);
  return reader.result(parsed);
}

}  // namespace quarn::update
