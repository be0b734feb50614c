// minisign signatures, checked with OpenSSL's Ed25519 and BLAKE2b-512.
//
//   public-key file           line 1  "untrusted comment: ..."
//                             line 2  base64( "Ed" | key id (8) | Ed25519 public key (32) )
//   signature file (.minisig) line 1  "untrusted comment: ..."
//                             line 2  base64( "ED" | key id (8) | Ed25519( BLAKE2b-512(package) ) (64) )
//                             line 3  "trusted comment: " comment
//                             line 4  base64( Ed25519( signature (64) | comment ) (64) )
#include <openssl/evp.h>

#include <format>
#include <memory>

#include "core/text/base64.h"
#include "updates/updater.h"

namespace quarn::updater {
namespace {

constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;
constexpr std::string_view kUntrusted = "untrusted comment:";
// Includes the blank after the colon, because verify_signature cuts this prefix off and the signed
// comment starts right behind it.
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Blanks around the text, such as a final newline, are cut before decoding; those inside it are
// passed on.
std::optional<std::string> base64_decode(std::string_view text) { return text::base64_decode(trim_blanks(text)); }

// Takes LF and CRLF endings. A final newline adds no empty line, but empty lines in between are
// kept: "a\r\n\nb\n" gives "a", "", "b". The lines are views, so `text` must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Every failure, from a key of the wrong length to an OpenSSL error, answers false just like a
// signature that does not match.
bool ed25519_verify(const std::string& public_key, std::string_view message, std::string_view signature) {
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()),
                                  public_key.size()),
      EVP_PKEY_free);
  if (!pkey) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument has to be null: Ed25519 does its own hashing, and OpenSSL offers it only
  // through the one-shot EVP_DigestVerify.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Compared with 1 and not used as a truth value, because OpenSSL may answer a negative number on
  // error.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  // Room for OpenSSL's largest digest; the real size, 64 bytes here, is set once it is known.
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_blake2b512(),
                 nullptr) != 1)
    return std::nullopt;
  digest.resize(size);
  return digest;
}

}  // namespace

// There are two layers of base64: the argument is a whole encoded key file, and the key line
// inside it is encoded again.
std::expected<MinisignKey, std::string> read_public_key(std::string_view base64_file) {
  const auto bad = [](std::string_view why) {
    return std::unexpected(std::format("invalid update public key: {}", why));
  };
  const auto file = base64_decode(base64_file);
  if (!file) return bad("not base64");
  // The lines point into `*file`, which has to stay alive while they are used.
  auto lines = lines_of(*file);
  // Blank lines go first, so that the comment is at the front if there is one and the count below
  // sees just the key line. The comment itself is optional.
  std::erase_if(lines, [](std::string_view line) { return trim_blanks(line).empty(); });
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) return bad("expected one key line");
  const auto raw = base64_decode(lines.front());
  if (!raw || raw->size() != 2 + kKeyIdSize + kKeySize) return bad("malformed key line");
  if (raw->substr(0, 2) != "Ed") return bad("unsupported key algorithm");
  // Bytes 2 to 9 are the key id and 10 to 41 the Ed25519 key.
  return MinisignKey{raw->substr(2, kKeyIdSize), raw->substr(2 + kKeyIdSize)};
}

// Succeeds only when both signatures hold: the one over the package digest and the one over the
// trusted comment.
std::expected<void, std::string> verify_signature(const MinisignKey& key, std::string_view package,
                                                  std::string_view base64_signature) {
  const auto bad = [](std::string_view why) {
    return std::unexpected(std::format("invalid update signature: {}", why));
  };
  const auto file = base64_decode(base64_signature);
  if (!file) return bad("not base64");
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return bad("not a minisign signature file");
  const auto signature = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != 2 + kKeyIdSize + kSignatureSize) return bad("malformed signature line");
  if (!global || global->size() != kSignatureSize) return bad("malformed trusted comment signature");
  // "Ed" signs the package itself; it is refused because only the hashed form is produced for releases.
  if (signature->substr(0, 2) != "ED") return bad("unsupported signature algorithm");
  // Tells a changed key apart from a damaged package. A matching id proves nothing by itself; the
  // Ed25519 checks below decide.
  if (signature->substr(2, kKeyIdSize) != key.key_id)
    return std::unexpected(std::string("the update was signed with a different key than the configured one"));

  const auto digest = blake2b512(package);
  if (!digest) return std::unexpected(std::string("cannot compute the BLAKE2b-512 digest of the update"));
  // Bytes 10 to 73, a view into `*signature`.
  const std::string_view package_signature = std::string_view(*signature).substr(2 + kKeyIdSize);
  if (!ed25519_verify(key.ed25519, *digest, package_signature))
    return std::unexpected(std::string("signature verification failed: the update does not match its signature"));

  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the raw 64-byte package signature followed by the comment text. This
  // ties the comment to this package: a comment line taken from another release does not verify.
  std::string signed_comment(package_signature);
  signed_comment.append(comment);
  if (!ed25519_verify(key.ed25519, signed_comment, *global))
    return std::unexpected(std::string("signature verification failed: the trusted comment does not match"));
  return {};
}

}  // namespace quarn::updater
