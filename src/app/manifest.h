// The build-time manifest: the product's identity, the one window and the page assets the shell is
// started with. Built once at start-up on a thread of its own with an 8 MiB stack; nothing in it is read
// from a file or the environment at run time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/shell.h"

namespace quarn::manifest {

inline constexpr std::size_t kManifestStack = 8 * 1024 * 1024;

// The main window's record: label "main", "index.html", title "Quarn", 1280 x 800, at least 960 x 600,
// background #0c0d12, the compiled-in 32 x 32 icon.
platform::WindowConfig main_window();

// The default window icon: 32 x 32 RGBA pixels, rows top to bottom.
const std::array<std::uint8_t, 32 * 32 * 4>& window_icon();

// Everything the shell is started with except the handlers that need the running program (IPC,
// setup). Throws on an internal fault; start-up turns that into exit status 101.
platform::ShellConfig build();

}  // namespace quarn::manifest
