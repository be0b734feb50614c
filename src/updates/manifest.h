// The release record that `updater_latest_notes` reads from an update feed: `version` (text,
// required), `notes` and `pub_date` (text or null, missing reads as null), kept exactly as written.
//
// Decoding is stricter than a JSON object lookup: one of the three keys given twice, a value of the
// wrong type, a document that is not an object, and anything but white space after the object are
// errors; every other key is skipped whatever it holds.
//
// Thread safety: a pure function.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::update {

struct RawManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// The description of the first fault on failure, e.g. "duplicate field `version`".
std::expected<RawManifest, std::string> decode_raw_manifest(std::string_view body);

}  // namespace quarn::update
