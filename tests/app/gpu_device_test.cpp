/*
 * Runs has_gpu_device over a table of made-up device folders and software-drawing settings,
 * building each row's files in its own temporary folder.
 */
#include "app/gpu_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quarn::gpu {
namespace {

TEST(GpuDevice, FoundUnderTheDeviceFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> devices;  // files made under the device folder
    // Null means the variable is unset; "" and "0" give the same answer as that, while "1" and
    // "true" give false even with renderD128 present.
    const char* libgl_always_software;
    bool expected;
  };
  const Case cases[] = {
      {"a render node", {"dri/renderD128"}, nullptr, true},
      {"a card only", {"dri/card0"}, nullptr, true},
      {"the proprietary driver's device", {"nvidia0"}, nullptr, true},
      {"no device folder at all", {}, nullptr, false},
      {"an empty dri folder", {"dri/by-path/.keep"}, nullptr, false},
      {"unrelated devices", {"null", "video0", "dri-not/renderD128"}, nullptr, false},
      {"a render node, Mesa told to draw in software", {"dri/renderD128"}, "1", false},
      {"software asked for with true", {"dri/renderD128"}, "true", false},
      {"software turned off", {"dri/renderD128"}, "0", true},
      {"software set but empty", {"dri/renderD128"}, "", true},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so a card0 from an earlier row cannot turn "an empty dri folder"
    // true.
    const test_support::TempDir dev;
    for (const auto& device : c.devices) {
      // An ofstream creates no folders; "dri/by-path/.keep" thus leaves a dri folder without any
      // device in it.
      std::filesystem::create_directories((dev.path() / device).parent_path());
      std::ofstream(dev.path() / device).flush();
    }
    EXPECT_EQ(has_gpu_device(dev.path(), c.libgl_always_software), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quarn::gpu
