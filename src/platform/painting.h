// Where the web processes paint their pages.
//
// The engine paints tiles either on the CPU or through OpenGL ("GPU" painting, its default whenever
// OpenGL is there). Without a graphics device, OpenGL is Mesa's software rasteriser: painting through
// it is no faster than painting on the CPU, and each GPU painting thread keeps a texture cache of its
// own in the web process's memory, which grows with every page drawn and is not given back when the
// page is left (two threads of some 70 MiB each after the dashboard, a bank, a question and the notes).
#pragma once

namespace quarn::platform {

// The engine's switch for CPU painting, read by each web process from the environment it inherits.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Asks the web processes started from now on to paint on the CPU, unless the user has given the
// engine's switch a value of their own (an empty one included), which is kept. It changes this
// process's environment, so it is called before any other thread exists.
void paint_pages_on_cpu();

}  // namespace quarn::platform
