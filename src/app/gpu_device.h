// Whether the web engine's WebGL can run on a graphics device here. Without one (no device under
// /dev/dri, no device of the proprietary NVIDIA driver, or Mesa told to draw in software) WebGL is drawn
// on the processor, where the first frame a model serves on a GPU delegate blocks the page for many
// seconds. The engine shows the page a made-up renderer name, so the program tells the page itself:
// the main window's pages then see window.__quarnSoftwareWebgl === true, and the exam's webcam detector
// starts on its CPU delegate.
#pragma once

#include <filesystem>

namespace quarn::gpu {

inline constexpr const char* kSoftwareWebglScript =
    "Object.defineProperty(window, '__quarnSoftwareWebgl', { value: true });";

// `dev` is the device folder (/dev); `libgl_always_software` is LIBGL_ALWAYS_SOFTWARE's value, or
// null when unset (Mesa's boolean: "1", "true", "yes" are on).
bool has_gpu_device(const std::filesystem::path& dev, const char* libgl_always_software);

// The engine's variable that has its web processes paint the page on the processor (into memory, which
// the compositor then shows) instead of through GL. Without a graphics device GL is Mesa's software
// rasteriser, and painting through it holds a GL painting context and its caches in the web process's
// own memory (about 50 MiB on the login page) without painting any faster.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Sets kCpuPaintingVariable to "1" in this process's environment, which the engine's processes
// inherit, unless it is set already (a value the user gave is kept). Changes the environment: call it
// before any other thread exists.
void paint_on_processor();

}  // namespace quarn::gpu
