// Whether the web engine's WebGL can run on a graphics device here. Without one (no device under
// /dev/dri, no device of the proprietary NVIDIA driver, or Mesa told to draw in software) WebGL is drawn
// on the processor, where the first frame a model serves on a GPU delegate blocks the page for many
// seconds. The engine shows the page a made-up renderer name, so the program tells the page itself:
// the main window's pages then see window.__quarnSoftwareWebgl === true, and the exam's webcam detector
// starts on its CPU delegate. The same answer, taken once at the top of start-up, sends the web
// processes' painting to the CPU (platform/painting.h).
#pragma once

#include <filesystem>

namespace quarn::gpu {

inline constexpr const char* kSoftwareWebglScript =
    "Object.defineProperty(window, '__quarnSoftwareWebgl', { value: true });";

// `dev` is the device folder (/dev); `libgl_always_software` is LIBGL_ALWAYS_SOFTWARE's value, or
// null when unset (Mesa's boolean: "1", "true", "yes" are on).
bool has_gpu_device(const std::filesystem::path& dev, const char* libgl_always_software);

}  // namespace quarn::gpu
