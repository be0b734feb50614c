/*
 * Decodes the arguments of one call and words the errors for those that do not fit. The typed
 * accessors look their key up through find(), check the JSON type and hand a mismatch to fail(),
 * which throws ArgError; integers also pass the range check of as_integer(). Byte arrays have a
 * second source, the payload's byte_argument, which bytes() and byte_count() consult before the
 * object. The payload is only read, so accessors may be called repeatedly and in any order.
 */
#include <cmath>
#include <format>
#include <limits>

#include "core/ipc/command.h"

namespace quarn {

namespace {

// JSON numbers keep their written form: integers stay integers, anything with a fraction or an
// exponent is floating point.
std::string describe_number(const Json& v) {
  // is_number_integer() is also true for unsigned values, so this test comes first; read as int64,
  // a value above that type's maximum would come out negative.
  if (v.is_number_unsigned()) return std::format("integer `{}`", v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::format("integer `{}`", v.get<std::int64_t>());
  return std::format("floating point `{}`", v.dump());
}

}  // namespace

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return describe_number(v);
    case Json::value_t::object:
      return "map";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "value";
}

void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgError(std::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

const Json* Args::find(std::string_view key, bool required) const {
  // Refused before the lookup, even for an optional key: a raw-bytes call carries no named
  // arguments, and answering "absent" would hide the wrong kind of payload.
  if (payload_.raw_bytes)
    fail(key,
         std::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key));
  const Json& object = payload_.object;
  if (object.is_object()) {
    auto it = object.find(std::string(key));
    // A null under a required key is returned like other values, so the accessor's type check
    // reports "invalid type: null" instead of a missing key.
    if (it != object.end() && !(it->is_null() && !required)) return &*it;
    if (it != object.end()) return nullptr;  // null given for an optional argument
  }
  // A payload whose JSON is not an object also ends up here and counts as lacking the key.
  if (required) fail(key, std::format("command {} missing required key {}", command_, key));
  return nullptr;
}

namespace {

// Converts only when the value survives unchanged, otherwise answers nullopt: for uint8_t, 255
// converts while 256 and -1 do not. Floating point values are never converted, not even whole
// ones.
template <class Int>
std::optional<Int> as_integer(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<Int>) {
      // The sign needs its own test: cast to uint64, -1 equals the maximum of a 64-bit target and
      // would pass the second comparison.
      if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<Int>::max()) return std::nullopt;
    } else {
      if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) return std::nullopt;
    }
    return static_cast<Int>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string Args::text(std::string_view key) const {
  // The dereference relies on find() throwing, never answering nullptr, when the key is required.
  const Json& v = *find(key, true);
  if (!v.is_string()) fail(key, std::format("invalid type: {}, expected a string", describe_json(v)));
  return v.get<std::string>();
}

std::optional<std::string> Args::opt_text(std::string_view key) const {
  const Json* v = find(key, false);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) fail(key, std::format("invalid type: {}, expected a string", describe_json(*v)));
  return v->get<std::string>();
}

double Args::number(std::string_view key) const {
  const Json& v = *find(key, true);
  // Integers are accepted too; beyond 2^53 the conversion to double may round them.
  if (!v.is_number()) fail(key, std::format("invalid type: {}, expected f64", describe_json(v)));
  return v.get<double>();
}

namespace {
// Separates two failures: 3.0 for a u32 is an invalid type because it is written as floating
// point, while 300 for a u8 is an invalid value because only its range is wrong.
template <class Int>
Int decode_integer(const Args& args, std::string_view key, const Json& v, std::string_view name) {
  if (!v.is_number_integer()) args.fail(key, std::format("invalid type: {}, expected {}", describe_json(v), name));
  auto value = as_integer<Int>(v);
  if (!value) args.fail(key, std::format("invalid value: {}, expected {}", describe_json(v), name));
  return *value;
}
}  // namespace

std::uint32_t Args::u32(std::string_view key) const {
  return decode_integer<std::uint32_t>(*this, key, *find(key, true), "u32");
}

std::optional<std::uint32_t> Args::opt_u32(std::string_view key) const {
  const Json* v = find(key, false);
  if (v == nullptr) return std::nullopt;
  return decode_integer<std::uint32_t>(*this, key, *v, "u32");
}

std::uint64_t Args::u64(std::string_view key) const {
  return decode_integer<std::uint64_t>(*this, key, *find(key, true), "u64");
}

std::int64_t Args::i64(std::string_view key) const {
  return decode_integer<std::int64_t>(*this, key, *find(key, true), "i64");
}

bool Args::boolean(std::string_view key) const {
  const Json& v = *find(key, true);
  if (!v.is_boolean()) fail(key, std::format("invalid type: {}, expected a boolean", describe_json(v)));
  return v.get<bool>();
}

std::optional<bool> Args::opt_boolean(std::string_view key) const {
  const Json* v = find(key, false);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) fail(key, std::format("invalid type: {}, expected a boolean", describe_json(*v)));
  return v->get<bool>();
}

// nullptr means the router decoded nothing under this key and the caller has to look in the JSON
// object.
const Payload::ByteArgument* Args::decoded_bytes(std::string_view key) const {
  const auto& decoded = payload_.byte_argument;
  return decoded && decoded->key == key ? &*decoded : nullptr;
}

std::size_t Args::byte_count(std::string_view key) const {
  if (const auto* decoded = decoded_bytes(key)) return decoded->count;
  const Json& v = *find(key, true);
  return v.is_array() ? v.size() : 0;
}

std::vector<std::uint8_t> Args::bytes(std::string_view key) const {
  if (const auto* decoded = decoded_bytes(key)) {
    // Reported before the length, because data stops at a bad element and would otherwise look cut
    // off by the limit.
    if (!decoded->error.empty()) fail(key, decoded->error);
    // Fewer bytes kept than sent means the limit was reached: 6 elements with a limit of 4 give
    // "invalid length 6, expected at most 4 bytes".
    if (decoded->count > decoded->data.size())
      fail(key, std::format("invalid length {}, expected at most {} bytes", decoded->count, decoded->data.size()));
    return decoded->data;
  }
  const Json& v = *find(key, true);
  if (!v.is_array()) fail(key, std::format("invalid type: {}, expected a sequence", describe_json(v)));
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  // One unfit element throws, so a partly filled buffer is never returned.
  for (const Json& item : v) out.push_back(decode_integer<std::uint8_t>(*this, key, item, "u8"));
  return out;
}

const Json& Args::value(std::string_view key) const { return *find(key, true); }

}  // namespace quarn
