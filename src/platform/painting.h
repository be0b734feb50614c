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

// Whether the web processes paint on the CPU, from the engine's switch as they inherit it: set to
// anything but "0" (an empty value included, as the engine reads it).
bool pages_paint_on_cpu(const char* switch_value);

// Web view features that change how a frame is put together when the pages paint on the CPU. Each frame
// the compositor then draws again only the rectangles that changed, one by one, instead of the whole
// view, which on the CPU is most of a frame's cost: the login page's floating chips cost a sixth of a
// core at rest, under half of that with these. (Later versions of the engine make this their default.)
struct FeatureSetting {
  const char* identifier;
  bool enabled;
};
inline constexpr FeatureSetting kCpuCompositingFeatures[] = {
    {"UseDamagingInformationForCompositing", true},
    {"UnifyDamagedRegions", false},
};

}  // namespace quarn::platform
