// Screen capture exports: the X display's root window into the scratch image (RGBA32,
// bytes red, green, blue, alpha 255), or laid over the current layer.
#include <cstdint>

#include "document/document.h"
#include "document/guard.h"
#include "imaging/clipboard.h"
#include "imaging/scratch_image.h"
#include "pelorin.h"
#include "platform/display/x_display.h"

using namespace plr;

namespace {

// The scratch image is replaced only once the picture's size is known.
bool captureToScratch() {
  const pf::DisplayResult r = pf::captureRootWindow([](int32_t w, int32_t h) -> uint8_t* {
    return createNewRGBA(w, h) ? doc().newRGBA.pixels : nullptr;
  });
  return r == pf::DisplayResult::Done;
}

}  // namespace

extern "C" {

PLR_API int32_t PLR_ScreenCapture(void) noexcept {
  return guarded("ScreenCapture Excpt", []() -> int32_t { return captureToScratch() ? 1 : 0; });
}

PLR_API int32_t PLR_ScreenCaptureInto(void) noexcept {
  const int32_t r = guarded("ScreenCaptureInto Excpt", []() -> int32_t {
    if (!captureToScratch()) return 0;
    return layScratchOverCurrentLayer(0, 0) ? 1 : 0;
  });
  PLR_DeleteNewRGBA();
  return r;
}

}  // extern "C"
