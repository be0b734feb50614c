/*
 * Assembles the shell's start-up configuration: identity, window record with its drawn icon, the
 * handler that answers page requests from the compiled assets, and the link script. build() calls
 * main_window(), which copies the pixels from window_icon(). A failure leaves build() as an
 * exception, so its caller must catch it.
 */
#include "app/manifest.h"

#include <quarn/build_settings.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "app/assets.h"
#include "core/ipc/builtin_commands.h"

namespace quarn::manifest {

namespace {

// The mark: a ring with a tail on the pages' dark background, drawn once into the pixel table.
std::array<std::uint8_t, 32 * 32 * 4> draw_icon() {
  // Zero-filled, so pixels skipped below stay fully transparent.
  std::array<std::uint8_t, 32 * 32 * 4> px{};
  const double cx = 15.5, cy = 15.0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = &px[static_cast<std::size_t>((y * 32 + x) * 4)];
      // Rounded square background.
      const double rx = std::max(0.0, std::abs(x - 15.5) - 11.0), ry = std::max(0.0, std::abs(y - 15.5) - 11.0);
      // rx and ry measure how far a pixel lies beyond the central square. The corner (0, 0) gives
      // 4.5 and 4.5, a distance of about 6.4, and stays outside; (0, 15) gives 4.5 and 0 and is
      // inside.
      const bool inside = std::hypot(rx, ry) <= 4.5;
      if (!inside) continue;
      p[0] = 12, p[1] = 13, p[2] = 18, p[3] = 255;
      const double d = std::hypot(x - cx, y - cy);
      const bool ring = d >= 6.5 && d <= 9.5;
      // A diagonal band up to three pixels wide, starting at (17, 17) and ending at column 25.
      const bool tail = x >= 17 && y >= 17 && std::abs((x - 17) - (y - 17)) <= 1 && x <= 25;
      if (ring || tail) p[0] = 124, p[1] = 108, p[2] = 255, p[3] = 255;
    }
  }
  return px;
}

}  // namespace

const std::array<std::uint8_t, 32 * 32 * 4>& window_icon() {
  // Drawn on the first call only; initialising a local static is thread-safe, and the reference
  // stays valid until the program exits.
  static const auto icon = draw_icon();
  return icon;
}

platform::WindowConfig main_window() {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = settings::kProductName;
  w.width = 1280;
  w.height = 800;
  w.min_width = 960;
  w.min_height = 600;
  w.background = {12, 13, 18, 255};
  const auto& icon = window_icon();
  w.icon_rgba.assign(icon.begin(), icon.end());
  return w;
}

platform::ShellConfig build() {
#ifdef QUARN_AUTOMATION
  if (const char* fail = std::getenv("QUARN_TEST_FAIL_MANIFEST"); fail != nullptr && std::string(fail) == "1")
    throw std::runtime_error("manifest test failure");
#endif
  platform::ShellConfig config;
  config.identifier = settings::kIdentifier;
  config.asset_scheme = "quarn";
  config.asset_origin = assets::kAppOrigin;
  config.window = main_window();
  // The status is 200 even when a fallback document answers, because serve() does not report which
  // key matched.
  config.assets = [](const platform::SchemeRequest& request) {
    assets::Served served = assets::serve(request.path);
    return platform::SchemeResponse{200, std::move(served.content_type), {}, std::move(served.body)};
  };
  config.init_scripts.emplace_back(shell::kLinkInterceptionScript);
  // Touch the table once so that a broken build fails here, on the manifest thread.
  if (!assets::lookup("/index.html")) throw std::runtime_error("the page assets have no /index.html");
  return config;
}

}  // namespace quarn::manifest
