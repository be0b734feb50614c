/*
 * Checks when compositing is switched off and when it is left to the engine, given a driver name
 * and a force value. A table of named cases goes through compositing_for, and the case name is
 * printed on a mismatch. Off needs both a software driver's name and a force value that is empty
 * or "0".
 */
#include "platform/drawing_mode.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

// The whole name must match, in any case: "SWRAST" counts, "swrast2" and "not_llvmpipe" do not.
TEST(DrawingMode, CompositingIsOffOnlyForASoftwareRasteriserNobodyAskedToComposite) {
  struct Case {
    const char* name;
    std::string_view driver;
    std::string_view force;
    Compositing mode;
  } cases[] = {
      {"llvmpipe through the DRI loader", "swrast", "", Compositing::off},
      {"a display without a GPU driver", "kms_swrast", "", Compositing::off},
      {"a driver naming itself", "llvmpipe", "", Compositing::off},
      {"softpipe", "softpipe", "", Compositing::off},
      {"the name in capitals", "SWRAST", "", Compositing::off},
      {"an Intel GPU", "iris", "", Compositing::engine_default},
      {"an AMD GPU", "radeonsi", "", Compositing::engine_default},
      {"a virtual GPU with 3D", "virtio_gpu", "", Compositing::engine_default},
      {"a name that only starts like a software one", "swrast2", "", Compositing::engine_default},
      {"a name that only ends like one", "not_llvmpipe", "", Compositing::engine_default},
      {"no name (EGL cannot say)", "", "", Compositing::engine_default},
      {"compositing asked for", "swrast", "1", Compositing::engine_default},
      {"compositing asked for with any other value", "llvmpipe", "yes", Compositing::engine_default},
      {"the request switched off", "swrast", "0", Compositing::off},
  };
  for (const auto& c : cases) EXPECT_EQ(compositing_for(c.driver, c.force), c.mode) << c.name;
}

}  // namespace
}  // namespace quarn::platform
