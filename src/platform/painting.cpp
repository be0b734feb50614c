/*
 * Sets the engine's switch only where it is unset, and judges a given value without reading the
 * environment itself.
 */
#include "platform/painting.h"

#include <cstdlib>
#include <string_view>

namespace quarn::platform {

void paint_pages_on_cpu() { ::setenv(kCpuPaintingVariable, "1", /*overwrite=*/0); }

bool pages_paint_on_cpu(const char* switch_value) {
  return switch_value != nullptr && std::string_view(switch_value) != "0";
}

}  // namespace quarn::platform
