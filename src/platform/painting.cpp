#include "platform/painting.h"

#include <cstdlib>

namespace quarn::platform {

void paint_pages_on_cpu() { ::setenv(kCpuPaintingVariable, "1", /*overwrite=*/0); }

}  // namespace quarn::platform
