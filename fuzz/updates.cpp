// Fuzz target: what the update facility reads from outside — the release record (decode_raw_manifest),
// the feed's formats (versions, dates, Content-Length) and the package signature check, against a fixed
// key pair and a package signed with it at start-up.
//
// The first byte picks the reader; the rest is its input. Properties:
//   - a release record is accepted only when its text is one JSON object (no raw NUL byte, nothing
//     after the object) whose `version` is a text, and it is read as a plain parse reads it;
//   - a version that parses prints a canonical text that parses back to an equal version; a
//     Content-Length is accepted exactly when it is decimal digits with at most one leading "+" that
//     fit 64 bits, and is their value; a date that parses prints without fault;
//   - no package other than the signed one, and no signature file whose trusted comment differs from
//     the signed one, passes verify_signature, whatever else the file holds.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/base64.h"
#include "platform/json.h"
#include "support.h"
#include "updates/manifest.h"
#include "updates/updater.h"

namespace {

using quarn::fuzz::check;

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string sign(EVP_PKEY* key, std::string_view message) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string out(64, '\0');
  std::size_t size = out.size();
  check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1,
        "signing");
  return out;
}

constexpr std::string_view kPackage = "#!/bin/sh\necho 'new build'\n";
constexpr std::string_view kTrustedComment = "timestamp:1767225600\tfile:quarn";
constexpr std::string_view kKeyId = "\x01\x02\x03\x04\x05\x06\x07\x08";

struct Signed {
  quarn::updater::MinisignKey key;
  std::string file;  // the .minisig file, not base64
};

const Signed& signed_package() {
  static const Signed s = [] {
    // A fixed key, so the checked-in seeds carry signatures this target's key made.
    unsigned char seed[32];
    for (unsigned i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(i + 1);
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
    check(key != nullptr, "the signing key");
    std::string raw(32, '\0');
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size);
    const std::string public_file =
        "untrusted comment: minisign public key\n" + base64(std::string("Ed") + std::string(kKeyId) + raw) + "\n";
    auto read = quarn::updater::read_public_key(base64(public_file));
    check(read.has_value(), "the public key reads");

    std::string digest(64, '\0');
    unsigned int length = 0;
    EVP_Digest(kPackage.data(), kPackage.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
               EVP_blake2b512(), nullptr);
    const std::string package_signature = sign(key, digest);
    const std::string global = sign(key, package_signature + std::string(kTrustedComment));
    Signed out{*read, "untrusted comment: signature from minisign secret key\n" +
                          base64(std::string("ED") + std::string(kKeyId) + package_signature) +
                          "\ntrusted comment: " + std::string(kTrustedComment) + "\n" + base64(global) + "\n"};
    EVP_PKEY_free(key);
    check(quarn::updater::verify_signature(out.key, kPackage, base64(out.file)).has_value(),
          "the signed package verifies");
    return out;
  }();
  return s;
}

// The trusted comment of a signature file as the check reads its lines (one "\r" before a line feed
// dropped), or nothing.
std::optional<std::string_view> trusted_comment(std::string_view file) {
  for (int line = 0; line < 2; ++line) {
    const std::size_t end = file.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    file.remove_prefix(end + 1);
  }
  std::string_view third = file.substr(0, file.find('\n'));
  if (third.ends_with('\r')) third.remove_suffix(1);
  if (!third.starts_with("trusted comment: ")) return std::nullopt;
  return third.substr(17);
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

void check_manifest(std::string_view text) {
  using quarn::Json;
  const auto manifest = quarn::update::decode_raw_manifest(text);
  if (!manifest) return;
  check(text.find('\0') == std::string_view::npos, "an accepted record holds no NUL byte");
  check(Json::accept(text), "an accepted record is JSON text");
  const Json plain = Json::parse(text);
  check(plain.is_object() && plain.contains("version") && plain["version"] == manifest->version,
        "the version is the object's");
  const auto optional = [&](const char* key, const std::optional<std::string>& value) {
    const bool given = plain.contains(key) && !plain[key].is_null();
    check(given ? value && plain[key] == *value : !value, "notes and pub_date are the object's");
  };
  optional("notes", manifest->notes);
  optional("pub_date", manifest->pub_date);
}

void check_formats(std::string_view text) {
  namespace updater = quarn::updater;
  if (const auto version = updater::parse_version(text)) {
    const auto again = updater::parse_version(version->text());
    check(again.has_value() && again->text() == version->text() &&
              updater::compare(*again, *version) == std::strong_ordering::equal,
          "a version's text parses back to it");
  }
  if (const auto date = updater::parse_rfc3339(text)) (void)updater::display_text(*date);
  std::optional<std::uint64_t> expected;
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!digits.empty()) {
    unsigned __int128 value = 0;
    bool ok = true;
    for (const char c : digits) {
      ok = ok && c >= '0' && c <= '9';
      if (ok) value = value * 10 + static_cast<unsigned>(c - '0');
      ok = ok && value <= UINT64_MAX;
    }
    if (ok) expected = static_cast<std::uint64_t>(value);
  }
  check(updater::parse_content_length(text) == expected, "Content-Length is decimal digits within 64 bits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace updater = quarn::updater;
  if (size == 0) return 0;
  const Signed& genuine = signed_package();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      check_manifest(rest);
      break;
    case 1:
      check_formats(rest);
      break;
    case 2: {
      // A package and a signature file (raw), split at the first "\n--\n"; without one, the package
      // alone against the genuine file.
      const std::size_t cut = rest.find("\n--\n");
      const std::string_view package = rest.substr(0, cut);
      const std::string file = cut == std::string_view::npos ? genuine.file : std::string(rest.substr(cut + 4));
      if (updater::verify_signature(genuine.key, package, base64(file))) {
        check(package == kPackage, "only the signed package passes");
        check(trusted_comment(file) == kTrustedComment, "only the signed trusted comment passes");
      }
      break;
    }
    default:
      // The base64 text itself, for the signed package.
      if (updater::verify_signature(genuine.key, kPackage, rest)) {
        const auto file = quarn::text::base64_decode(trim(rest));
        check(file.has_value(), "a passing signature is base64");
        check(trusted_comment(*file) == kTrustedComment, "only the signed trusted comment passes");
      }
      break;
  }
  return 0;
}
