/*
 * Checks that update packages are accepted only with a matching minisign signature, and that each
 * kind of rejection gives its exact error text. One suite-wide setup creates a directory, two key
 * pairs and a signature over a fixed package, and the tests share them. Each test then varies one
 * input (package, key, signature file or key file) and passes it to verify_signature or
 * read_public_key. Signatures and keys travel as base64 of the whole minisign file, so edits
 * decode, change and re-encode that text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "updates/updater.h"
#include "updates/updater_test_support.h"

namespace {

namespace updater = quarn::updater;
namespace updates = quarn::testing::updates;

// Keys and signatures come from the minisign tool itself, so the check is held to the real format.
class Signature : public ::testing::Test {
 protected:
  // The order matters: the key files are written into the directory, and signing reads the
  // signer's secret key from there.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<updates::TempDir>();
    signer_ = updates::make_key_pair(dir_->path(), "signer");
    other_ = updates::make_key_pair(dir_->path(), "other");
    signature_ = updates::sign(signer_, kPackage, dir_->path());
  }
  // Runs after the last test, because tests still read key files from the directory and sign in
  // it.
  static void TearDownTestSuite() { dir_.reset(); }

  static updater::MinisignKey key_of(const updates::KeyPair& pair) {
    // Throws because gtest's ASSERT macros cannot be used in a function that returns a value.
    auto key = updater::read_public_key(pair.public_base64());
    if (!key) throw std::runtime_error(key.error());
    return *key;
  }

  // The signature file with line `index` (0-based) replaced.
  static std::string with_line(std::string_view base64_file, std::size_t index, const std::string& line) {
    std::string file = updates::unbase64(base64_file);
    std::size_t start = 0;
    // Each pass moves start just past the next newline, so the file must have more than `index`
    // lines; a failed find would wrap start back to 0.
    for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
    const std::size_t end = file.find('\n', start);
    // The range stops before the newline, so the line count stays the same and only the chosen
    // line differs.
    file.replace(start, end - start, line);
    return updates::base64(file);
  }

  static constexpr std::string_view kPackage = "#!/bin/sh\necho 'new build'\n";
  // Static because gtest builds a new fixture object for each test, while these are made once.
  static inline std::unique_ptr<updates::TempDir> dir_;
  static inline updates::KeyPair signer_;
  static inline updates::KeyPair other_;
  static inline std::string signature_;
};

TEST_F(Signature, GoodTamperedAndWrongKey) {
  std::string tampered(kPackage);
  // Flips one bit of the closing quote, the byte before the final newline, so the length stays the
  // same.
  tampered[tampered.size() - 2] ^= 0x01;
  // The other key's Ed25519 under the signer's key id: only the signature itself can tell them apart.
  updater::MinisignKey impostor = key_of(other_);
  impostor.key_id = key_of(signer_).key_id;

  struct Case {
    const char* name;
    updater::MinisignKey key;
    std::string package;
    const char* error;  // nullptr: verifies
  };
  // The plain wrong key is reported by its key id, while the impostor passes that comparison and
  // must fail on the signature.
  const Case cases[] = {
      {"good", key_of(signer_), std::string(kPackage), nullptr},
      {"tampered package", key_of(signer_), tampered,
       "signature verification failed: the update does not match its signature"},
      {"truncated package", key_of(signer_), std::string(kPackage.substr(1)),
       "signature verification failed: the update does not match its signature"},
      {"wrong key", key_of(other_), std::string(kPackage),
       "the update was signed with a different key than the configured one"},
      {"wrong key, same id", impostor, std::string(kPackage),
       "signature verification failed: the update does not match its signature"},
  };
  for (const auto& c : cases) {
    const auto verified = updater::verify_signature(c.key, c.package, signature_);
    if (c.error == nullptr) {
      // The streamed message is evaluated only on failure, so error() is not read from a
      // successful result.
      EXPECT_TRUE(verified) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified) << c.name;
      EXPECT_EQ(verified.error(), c.error) << c.name;
    }
  }
}

TEST_F(Signature, TrustedCommentIsCoveredByTheGlobalSignature) {
  const std::string swapped = with_line(signature_, 2, "trusted comment: timestamp:0\tfile:other\thashed");
  const auto verified = updater::verify_signature(key_of(signer_), kPackage, swapped);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "signature verification failed: the trusted comment does not match");
}

TEST_F(Signature, MalformedOrLegacySignaturesAreRefused) {
  // Signing again reuses the same file names in the directory, but signature_ is already held in
  // memory and keeps its value.
  const std::string legacy = updates::sign(signer_, kPackage, dir_->path(), /*legacy=*/true);
  // The last two cases each damage one line of a good file, so the error shows which line was
  // refused.
  const std::pair<std::string, const char*> cases[] = {
      {legacy, "invalid update signature: unsupported signature algorithm"},
      {"not base64!", "invalid update signature: not base64"},
      {updates::base64("untrusted comment: x\nRWQ=\n"), "invalid update signature: not a minisign signature file"},
      {with_line(signature_, 1, "RUQ="), "invalid update signature: malformed signature line"},
      {with_line(signature_, 3, "AAAA"), "invalid update signature: malformed trusted comment signature"},
  };
  for (const auto& [signature, error] : cases) {
    const auto verified = updater::verify_signature(key_of(signer_), kPackage, signature);
    ASSERT_FALSE(verified) << error;
    EXPECT_EQ(verified.error(), error);
  }
}

TEST_F(Signature, PublicKeyFileIsRead) {
  const std::string pub = quarn::test_support::read_file(signer_.public_file);
  // The key line holds 42 bytes: 2 of algorithm, 8 of key id and 32 of Ed25519 key. In base64 that
  // is 42 / 3 * 4 = 56 characters without padding.
  const std::string key_line = pub.substr(pub.find('\n') + 1, 56);
  const auto raw = updates::unbase64(key_line);
  const auto key = updater::read_public_key(signer_.public_base64());
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->key_id, raw.substr(2, 8));
  EXPECT_EQ(key->ed25519, raw.substr(10, 32));
  // The key line alone (no comment) is the same key.
  EXPECT_TRUE(updater::read_public_key(updates::base64(key_line + "\n")));

  // The "Ed" key has only 10 of the 42 bytes, while the "XX" key has the full 2 + 40 = 42, so only
  // its algorithm is wrong.
  const std::pair<std::string, const char*> bad[] = {
      {"", "invalid update public key: expected one key line"},
      {"%%%%", "invalid update public key: not base64"},
      {updates::base64("untrusted comment: k\n" + updates::base64("Ed" + std::string(8, 'i'))),
       "invalid update public key: malformed key line"},
      {updates::base64("untrusted comment: k\n" + updates::base64("XX" + std::string(40, 'k'))),
       "invalid update public key: unsupported key algorithm"},
  };
  for (const auto& [text, error] : bad) {
    const auto read = updater::read_public_key(text);
    ASSERT_FALSE(read) << error;
    EXPECT_EQ(read.error(), error);
  }
}

}  // namespace
