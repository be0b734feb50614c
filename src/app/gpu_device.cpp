/*
 * Decides from the Mesa override first, then from device nodes, whether a graphics device is
 * present.
 */
#include "app/gpu_device.h"

#include <string>
#include <string_view>
#include <system_error>

namespace quarn::gpu {

bool has_gpu_device(const std::filesystem::path& dev, const char* libgl_always_software) {
  if (libgl_always_software != nullptr) {
    const std::string_view value(libgl_always_software);
    if (value == "1" || value == "true" || value == "yes") return false;
  }
  std::error_code ec;
  // With the error code passed, a missing "dri" folder yields no entries instead of throwing, so
  // the NVIDIA check still runs.
  for (const auto& entry : std::filesystem::directory_iterator(dev / "dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return std::filesystem::exists(dev / "nvidia0", ec);
}

}  // namespace quarn::gpu
