// Helpers of the update tests: temporary directories, minisign keys and signatures made by the real
// minisign tool, and base64.
#pragma once

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/files.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quarn::testing::updates {

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

inline std::string unbase64(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw std::runtime_error("bad base64 in test data");
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

using TempDir = ::quarn::test_support::TempDir;

// Runs a program (argv, no shell) with its output discarded and answers its exit code.
inline int run_program(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A minisign key pair in `dir`, made by `minisign -G -W`.
struct KeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  // What the configuration holds: the base64 of the public-key file.
  std::string public_base64() const { return base64(test_support::read_file(public_file)); }
};

inline KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
  KeyPair pair{dir / (name + ".pub"), dir / (name + ".key")};
  if (run_program({"minisign", "-G", "-W", "-p", pair.public_file.string(), "-s", pair.secret_file.string()}) != 0)
    throw std::runtime_error("minisign -G failed");
  return pair;
}

// The base64 of the .minisig file that `minisign -S` writes for `package` (legacy: `-l`).
inline std::string sign(const KeyPair& key, std::string_view package, const std::filesystem::path& dir,
                        bool legacy = false) {
  const auto file = dir / "package-to-sign";
  const auto signature = dir / "package-to-sign.minisig";
  write_file(file, package);
  std::vector<std::string> args = {"minisign", "-S",          "-s", key.secret_file.string(),
                                   "-m",       file.string(), "-x", signature.string()};
  if (legacy) args.push_back("-l");
  if (run_program(args) != 0) throw std::runtime_error("minisign -S failed");
  return base64(test_support::read_file(signature));
}

}  // namespace quarn::testing::updates
