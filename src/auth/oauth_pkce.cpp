/*
 * Makes the PKCE pair that ties a consent request to its token exchange. Random bytes become the
 * verifier text, and the challenge is derived from that text, so pkce_pair() adds only the
 * randomness and its failure path to pkce_pair_from().
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/oauth.h"
#include "core/text/base64.h"

namespace quarn::oauth {

namespace {

std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  // An empty error queue gives code 0, so a fixed text stands in.
  if (code == 0) return "the random generator of OpenSSL failed";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace

std::string challenge_of(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return text::base64url_encode(digest.data(), digest.size());
}

PkcePair pkce_pair_from(const std::array<std::uint8_t, 32>& random) {
  std::string verifier = text::base64url_encode(random.data(), random.size());
  // The hash covers the encoded verifier text, not the 32 raw bytes, because the server recomputes
  // it from the text it receives.
  std::string challenge = challenge_of(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::expected<PkcePair, std::string> pkce_pair() {
  std::array<std::uint8_t, 32> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::unexpected(openssl_error_text());
  return pkce_pair_from(random);
}

}  // namespace quarn::oauth
