#include "platform/painting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quarn::platform {
namespace {

// The switch is turned on when nobody set it, and a value the user chose stays as it was.
TEST(Painting, CpuPaintingIsAskedForUnlessTheUserSetTheSwitch) {
  struct Row {
    const char* what;
    std::optional<std::string> before;  // nothing: unset
    std::string after;
  };
  const Row rows[] = {
      {"unset", std::nullopt, "1"},
      {"the user asked for GPU painting", "0", "0"},
      {"the user set it empty", "", ""},
      {"the user asked for CPU painting already", "1", "1"},
  };
  for (const Row& row : rows) {
    if (row.before) {
      ::setenv(kCpuPaintingVariable, row.before->c_str(), 1);
    } else {
      ::unsetenv(kCpuPaintingVariable);
    }
    paint_pages_on_cpu();
    const char* value = std::getenv(kCpuPaintingVariable);
    ASSERT_NE(value, nullptr) << row.what;
    EXPECT_EQ(std::string(value), row.after) << row.what;
  }
  ::unsetenv(kCpuPaintingVariable);
}

// The features that go with CPU painting follow the switch as the engine reads it.
TEST(Painting, PagesPaintOnCpuWhenTheSwitchIsSetToAnythingButZero) {
  struct Row {
    const char* value;  // nullptr: unset
    bool cpu;
  };
  const Row rows[] = {{nullptr, false}, {"", true}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Row& row : rows) EXPECT_EQ(pages_paint_on_cpu(row.value), row.cpu) << (row.value ? row.value : "unset");
}

}  // namespace
}  // namespace quarn::platform
