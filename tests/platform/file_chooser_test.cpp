/*
 * Checks two helpers of the file chooser: one decides from the accepted types whether a folder is
 * wanted, the other splits an answer text into paths. Each is run over a table of named cases.
 */
#include "platform/file_chooser.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

// One exact "inode/directory" among the types is enough; a longer type that starts with it is not.
TEST(FileChooser, AFolderIsAskedForByItsMimeTypeOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> types;
    bool folder;
  } cases[] = {
      {"folder input", {"inode/directory"}, true},
      {"folder among others", {"text/plain", "inode/directory"}, true},
      {"text files", {"text/markdown", "text/plain"}, false},
      {"no type", {}, false},
      {"a look-alike", {"inode/directory-x"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooser_wants_folder(c.types), c.folder);
  }
}

// Blanks around a path are cut and empty lines dropped, but a blank inside stays, as in "/tmp/b
// c.txt".
TEST(FileChooser, AnAnswerFileListsOnePathALine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
  } cases[] = {
      {"empty", "", {}},
      {"one, no line end", "/tmp/a.md", {"/tmp/a.md"}},
      {"several with blank lines", "/tmp/a.md\n\n/tmp/b c.txt\n", {"/tmp/a.md", "/tmp/b c.txt"}},
      {"carriage returns and blanks", "  /tmp/x \r\n\t/tmp/y\r\n \r\n", {"/tmp/x", "/tmp/y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed_paths(c.text), c.paths);
  }
}

}  // namespace
}  // namespace quarn::platform
