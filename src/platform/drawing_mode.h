// How the main view's engine draws its pages: composited (the engine's default), or with compositing
// off. Apart from GTK so that it runs in tests.
//
// Composited, the engine composes every frame of the whole window with the GL driver. Where that
// driver rasterises on the processor (Mesa's llvmpipe or softpipe: a machine or virtual machine
// without a GPU driver, a remote or virtual display), composing one frame of the window costs tens of
// milliseconds of processor time, so a page at rest with a small animation keeps a good part of a
// core busy. With compositing off the engine paints only the rectangles that changed, in software,
// and hands those to the window. Canvas, WebGL, video and the editors draw the same either way.
#pragma once

#include <string_view>

namespace quarn::platform {

enum class Compositing { engine_default, off };

// Whether the EGL driver, by the name EGL gives it (EGL_MESA_query_driver: "swrast", "iris",
// "radeonsi", ...), rasterises on the processor. An empty or unknown name counts as a GPU's.
bool software_gl_driver(std::string_view driver);

// The main view's mode for the display's EGL driver. `force_compositing` is the value of the engine's
// WEBKIT_FORCE_COMPOSITING_MODE variable (empty when unset): whoever sets it asks the engine to
// composite, and the shell then leaves the engine's default alone.
Compositing compositing_for(std::string_view gl_driver, std::string_view force_compositing);

}  // namespace quarn::platform
