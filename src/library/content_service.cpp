/*
 * Turns the service's JSON answers into Latest and Manifest values and builds the request URLs.
 * Both decoders go through read_answer, which lets the parser drive one AnswerReader and hands the
 * reader back once the whole text is accepted. In the reader, a key picks the slot that the next
 * value must fit, and a stack of frames remembers which containers are still open. File maps are
 * gathered in their own frame and passed upward as objects close. The first error ends the parse,
 * so a partly read answer does not reach the caller.
 */
#include "library/content_service.h"

#include <format>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/net/http_client.h"

namespace quarn::library {

namespace {

using SortedJson = nlohmann::json;

// Reads a Latest or Manifest answer in one streaming pass. The DOM parser would silently keep the
// last of two equal keys, so the fixed keys are checked here, as they arrive; repeated section names
// and paths overwrite, as map keys do.
class AnswerReader final : public nlohmann::json_sax<SortedJson> {
 public:
  explicit AnswerReader(bool manifest) : manifest_(manifest) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(v ? "boolean `true`" : "boolean `false`"); }
  bool number_integer(number_integer_t v) override { return scalar(std::format("integer `{}`", v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(std::format("integer `{}`", v)); }
  bool number_float(number_float_t v, const string_t&) override {
    return scalar(std::format("floating point `{}`", v));
  }
  bool binary(binary_t&) override { return scalar("byte array"); }

  // The one scalar handler that stores anything, since build ids and hashes are both strings. A
  // stored string leaves next_ as it is: the enclosing container is an object, so a key or the
  // object's end must follow.
  bool string(string_t& value) override {
    switch (next_) {
      case Slot::build_id:
        build_id_ = std::move(value);
        return true;
      case Slot::hash:
        stack_.back().files[key_] = std::move(value);
        return true;
      case Slot::skip:
        return true;
      default:
        // dump() quotes and escapes the text for the message: "sections": "x" fails with: invalid
        // type: string "x", expected a map.
        return scalar("string " + SortedJson(value).dump());
    }
  }

  bool start_object(std::size_t) override {
    switch (next_) {
      case Slot::root:
        return push(Kind::top);
      case Slot::sections:
        return push(Kind::sections);
      case Slot::section:
        // The name is copied into the frame because key_ is overwritten by the file paths read
        // before this section closes.
        return push(Kind::section, key_);
      case Slot::files:
        return push(Kind::files);
      case Slot::skip:
        return push(Kind::skip);
      default:
        return mismatch("map");
    }
  }

  bool start_array(std::size_t) override {
    // No field of either answer is an array, so one is accepted only inside or as the value of an
    // unknown key.
    if (next_ != Slot::skip) return mismatch("sequence");
    // next_ is still skip after the push, so the first element is skipped as well.
    return push(Kind::skip);
  }

  bool key(string_t& key) override {
    Frame& frame = stack_.back();
    switch (frame.kind) {
      case Kind::top:
        if (key == "buildId") return field(build_id_seen_, "buildId", Slot::build_id);
        // When reading a Latest answer, "sections" counts as an unknown key and its whole value is
        // skipped, whatever its type.
        if (manifest_ && key == "sections") return field(sections_seen_, "sections", Slot::sections);
        next_ = Slot::skip;
        return true;
      case Kind::sections:
        key_ = std::move(key);
        next_ = Slot::section;
        return true;
      case Kind::section:
        if (key == "files") return field(frame.files_seen, "files", Slot::files);
        next_ = Slot::skip;
        return true;
      case Kind::files:
        key_ = std::move(key);
        next_ = Slot::hash;
        return true;
      case Kind::skip:
        next_ = Slot::skip;
        return true;
    }
    return true;
  }

  // Closes the innermost object: checks that its required keys came, then passes its content to
  // the parent frame or to sections_. The frame is moved out before the pop, so stack_.back()
  // below is already the parent.
  bool end_object() override {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    switch (frame.kind) {
      case Kind::top:
        // The test is on the key having been seen, not on the text, so an empty "buildId" string
        // is accepted.
        if (!build_id_seen_) return fail("missing field `buildId`");
        if (manifest_ && !sections_seen_) return fail("missing field `sections`");
        break;
      case Kind::section:
        if (!frame.files_seen) return fail("missing field `files`");
        // Assignment replaces the earlier map instead of merging: if section "a" comes first with
        // file x and again with file y, only y remains.
        sections_[frame.name] = std::move(frame.files);
        break;
      case Kind::files:
        // A files frame is opened only from a section's "files" key, so the parent here is that
        // section's frame.
        stack_.back().files = std::move(frame.files);
        break;
      case Kind::sections:
      case Kind::skip:
        break;
    }
    after_value();
    return true;
  }

  bool end_array() override {
    // Arrays are pushed only as skip frames, so there is nothing to hand on.
    stack_.pop_back();
    after_value();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(e.what());
  }

  const std::string& error() const { return error_; }
  // Both take_ methods move the member out, so call each of them once, after a successful parse.
  std::string take_build_id() { return std::move(build_id_); }
  std::map<std::string, std::map<std::string, std::string>> take_sections() { return std::move(sections_); }

 private:
  // Where the next value goes.
  enum class Slot { root, build_id, sections, section, files, hash, skip, none };
  // The kind of an open container decides what its keys mean; everything beneath an unknown key is
  // of kind skip.
  enum class Kind { top, sections, section, files, skip };
  // One open object or array. `files` is filled in a files frame, then moved to the section frame
  // around it; `files_seen` matters for sections only and starts afresh with each one.
  struct Frame {
    Kind kind = Kind::skip;
    std::string name;  // section name
    bool files_seen = false;
    std::map<std::string, std::string> files;
  };

  bool push(Kind kind, std::string name = {}) {
    Frame frame;
    frame.kind = kind;
    frame.name = std::move(name);
    stack_.push_back(std::move(frame));
    return true;
  }

  // Accepts a fixed key once. `seen` is the caller's flag, which end_object later reads to tell a
  // missing key from one that was present.
  bool field(bool& seen, std::string_view name, Slot slot) {
    if (seen) return fail(std::format("duplicate field `{}`", name));
    seen = true;
    next_ = slot;
    return true;
  }

  // Handles a scalar that no slot can store: harmless under an unknown key, a type error anywhere
  // else.
  bool scalar(const std::string& what) {
    if (next_ == Slot::skip) {
      after_value();
      return true;
    }
    return mismatch(what);
  }

  bool mismatch(const std::string& what) {
    switch (next_) {
      case Slot::root:
        return fail(std::format("invalid type: {}, expected struct {}", what, manifest_ ? "Manifest" : "Latest"));
      case Slot::build_id:
      case Slot::hash:
        return fail(std::format("invalid type: {}, expected a string", what));
      case Slot::section:
        return fail(std::format("invalid type: {}, expected struct Section", what));
      case Slot::sections:
      case Slot::files:
        return fail(std::format("invalid type: {}, expected a map", what));
      default:
        return fail(std::format("invalid type: {}", what));
    }
  }

  // Inside a skipped array the next value is skipped too; elsewhere a key comes first.
  void after_value() { next_ = !stack_.empty() && stack_.back().kind == Kind::skip ? Slot::skip : Slot::none; }

  // Keeps the first message; the false it returns, passed on by the handlers, tells the parser to
  // stop.
  bool fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  const bool manifest_;
  // Starting at root makes the outermost value an object or an error: a bare `[]` fails as a
  // sequence where a struct was expected.
  Slot next_ = Slot::root;
  std::vector<Frame> stack_;
  // The latest section name or file path, held from its key until the value arrives.
  std::string key_;
  bool build_id_seen_ = false;
  bool sections_seen_ = false;
  std::string build_id_;
  std::map<std::string, std::map<std::string, std::string>> sections_;
  std::string error_;
};

std::expected<AnswerReader, std::string> read_answer(std::string_view body, bool manifest) {
  AnswerReader reader(manifest);
  // The final `true` asks for strict parsing, so text left over after the outer object is an error
  // too.
  const bool ok =
      SortedJson::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
  if (!ok || !reader.error().empty()) {
    const std::string what = reader.error().empty() ? std::string("invalid JSON") : reader.error();
    return std::unexpected("error decoding response body: " + what);
  }
  return reader;
}

}  // namespace

std::expected<Latest, std::string> decode_latest(std::string_view body) {
  auto reader = read_answer(body, false);
  if (!reader) return std::unexpected(reader.error());
  return Latest{reader->take_build_id()};
}

std::expected<Manifest, std::string> decode_manifest(std::string_view body) {
  auto reader = read_answer(body, true);
  if (!reader) return std::unexpected(reader.error());
  return Manifest{reader->take_build_id(), reader->take_sections()};
}

std::string latest_url(std::string_view base) { return std::format("{}/v1/latest", base); }

std::string manifest_url(std::string_view base, std::string_view build_id) {
  return std::format("{}/v1/manifest?build={}", base, sync::escape_query_value(build_id));
}

// The base is inserted as given, while the build id and path are escaped so that characters such
// as "&" cannot split the query.
std::string file_url(std::string_view base, std::string_view build_id, std::string_view path) {
  return std::format("{}/v1/file?build={}&path={}", base, sync::escape_query_value(build_id),
                     sync::escape_query_value(path));
}

}  // namespace quarn::library
