// Scanning exports over SANE. The picture comes as RGBA32 (bytes red, green, blue,
// alpha 255) and replaces the scratch image only once it is complete.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/guard.h"
#include "imaging/scratch_image.h"
#include "pelorin.h"
#include "platform/host/message_sink.h"
#include "platform/scanner/sane_scanner.h"

using namespace plr;

namespace {

// The engine shows no dialog: the device named here is used, else the first one found.
const char* const kDeviceSetting = "CORVANE_SCANNER_DEVICE";

std::string chosenDevice() {
  const char* v = std::getenv(kDeviceSetting);
  return v ? std::string(v) : std::string();
}

}  // namespace

extern "C" {

PLR_API int32_t PLR_IsTwain(void) noexcept {
  try {
    return pf::scannerLibraryAvailable() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

PLR_API int32_t PLR_TwainSelectSource(void) noexcept {
  try {
    std::vector<pf::ScannerDevice> devices;
    if (!pf::listScanners(devices) || devices.empty()) return 0;
    const std::string chosen = chosenDevice();
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
      const pf::ScannerDevice& dev = devices[i];
      const bool used = chosen.empty() ? i == 0 : dev.name == chosen;
      text += (used ? "* " : "  ") + dev.name + " (" + dev.vendor + " " + dev.model + ", " + dev.type + ")\n";
    }
    text += std::string("The device named by ") + kDeviceSetting + " is used, else the first one.";
    pf::postMessage("Scanner sources", text.c_str());
    return 1;
  } catch (...) {
    return 0;
  }
}

PLR_API int32_t PLR_TwainAcquire(void) noexcept {
  return guarded("TwainAcquire Excpt", []() -> int32_t {
    std::vector<uint8_t> picture;
    int32_t w = 0, h = 0;
    const bool ok = pf::acquireColourPicture(
        chosenDevice(), kMaxSide,
        [&](int32_t pw, int32_t ph) -> uint8_t* {
          picture.resize(pixelCount(pw, ph) * 4);
          w = pw;
          h = ph;
          return picture.data();
        },
        [](int percent) { pf::postProgress("Scanning", percent); });
    if (!ok || picture.empty()) return 0;
    if (!createNewRGBA(w, h)) return 0;
    std::memcpy(doc().newRGBA.pixels, picture.data(), picture.size());
    return 1;
  });
}

}  // extern "C"
