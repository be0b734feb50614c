// Reading a whole file, for tests that check what a command or a child left on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quarn::test_support {

// The bytes of `path`, unchanged. Never throws: a file that is missing or cannot be read reads as
// empty, one that fails partway (a /proc file of a process that ended meanwhile) as what was read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace quarn::test_support
