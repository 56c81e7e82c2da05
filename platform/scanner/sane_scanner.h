// Scanning through SANE, loaded at first use (libsane.so.1 by dlopen), so the library
// works on machines without it. Every call runs from sane_init to sane_exit, so a changed
// configuration ($SANE_CONFIG_DIR) is read again by the next call.
//
// Pictures come out as RGBA32 (bytes red, green, blue, alpha 255), rows packed at
// width x 4; grey and line-art scans are spread to the three channels, 16-bit samples
// keep their high byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pf {

// True when the SANE library is present and initialises.
bool scannerLibraryAvailable();

struct ScannerDevice {
  std::string name, vendor, model, type;
};
// The devices SANE finds; false when the library is absent.
bool listScanners(std::vector<ScannerDevice>& out);

// Acquires one colour picture from the named device (empty: the first one found).
// `allocate` is called once with the size and returns where the w x h x 4 bytes go (null:
// give up). `progress` gets 0..100 while reading. False when there is no library, no
// device, the device refuses, the scan is cancelled or ends short, or either side is
// above maxSide.
using ScanAllocator = std::function<uint8_t*(int32_t w, int32_t h)>;
using ScanProgress = std::function<void(int percent)>;
bool acquireColourPicture(const std::string& device, int32_t maxSide, const ScanAllocator& allocate,
                          const ScanProgress& progress);

}  // namespace pf
