/*
 * Makes the verifier and challenge pair for an OAuth login with PKCE. pkce_pair draws 32 random
 * bytes, pkce_pair_from encodes them as the verifier, and challenge_of hashes that text.
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/oauth.h"

namespace quarn::oauth {

namespace {

std::string base64url(const unsigned char* data, std::size_t size) {
  // Room for padded base64: 32 bytes give 44 characters, or 43 once the padding is dropped. The
  // encoder also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(written));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "the random generator of OpenSSL failed";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace

std::string challenge_of(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  // Hashes the verifier's characters, not the random bytes behind them, because the server sees
  // only the characters.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url(digest.data(), digest.size());
}

PkcePair pkce_pair_from(const std::array<std::uint8_t, 32>& random) {
  std::string verifier = base64url(random.data(), random.size());
  std::string challenge = challenge_of(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::expected<PkcePair, std::string> pkce_pair() {
  std::array<std::uint8_t, 32> random{};
  // Only 1 means success; no pair is built from an unfilled buffer.
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::unexpected(openssl_error_text());
  return pkce_pair_from(random);
}

}  // namespace quarn::oauth
