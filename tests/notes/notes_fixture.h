// A data directory with a notes folder and a sibling "outside" folder that hostile links point at;
// every test ends by checking that "outside" is unchanged byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "notes/commands.h"
#include "notes/usernotes.h"
#include "support/fake_app.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quarn::notes_test {

namespace fs = std::filesystem;

inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Everything below a folder, links as "-> target", files as their bytes.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto rel = fs::relative(it->path(), root).string();
    if (it->is_symlink())
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "<dir>";
    else
      out[rel] = test_support::read_file(it->path());
  }
  return out;
}

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(notes());
    put(outside() / "secret.md", "outside secret");
    put(outside() / "s.json", "{\"outside\":true}");
    put(outside() / "deep" / "n.md", "deep");
    before_ = tree(outside());
  }
  void TearDown() override { EXPECT_EQ(tree(outside()), before_) << "the folder outside the notes changed"; }

  fs::path notes() const { return data_.path() / "usernotes"; }
  fs::path outside() const { return data_.path() / "outside"; }

  Result run(const std::string& name, Json args = Json::object()) {
    return testing::call(app_, table_, name, std::move(args));
  }
  // The error text of a call, or "ok" when it succeeded.
  std::string error_of(const std::string& name, Json args = Json::object()) {
    auto r = run(name, std::move(args));
    return r ? std::string("ok") : r.error();
  }
  void link(const std::string& at, const fs::path& target) {
    fs::create_directories((notes() / at).parent_path());
    fs::create_symlink(target, notes() / at);
  }

  test_support::TempDir data_{"quarn-notes"};
  testing::FakeApp app_{data_.path()};
  std::vector<Command> table_ = notes::commands();
  std::map<std::string, std::string> before_;
};

}  // namespace quarn::notes_test
