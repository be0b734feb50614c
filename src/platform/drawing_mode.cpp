#include "platform/drawing_mode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quarn::platform {

bool software_gl_driver(std::string_view driver) {
  std::string name(driver);
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's software rasterisers, as its DRI loader names them ("swrast", "kms_swrast" on a display
  // without a GPU driver) and as its drivers name themselves.
  static constexpr std::array<std::string_view, 5> kSoftware = {"swrast", "kms_swrast", "llvmpipe", "softpipe", "swr"};
  return std::ranges::find(kSoftware, name) != kSoftware.end();
}

Compositing compositing_for(std::string_view gl_driver, std::string_view force_compositing) {
  if (!force_compositing.empty() && force_compositing != "0") return Compositing::engine_default;
  return software_gl_driver(gl_driver) ? Compositing::off : Compositing::engine_default;
}

}  // namespace quarn::platform
