// The X display bindings: the CLIPBOARD selection and the root window picture.
//
// Pixels handed in and out are RGBA32 (bytes red, green, blue, alpha; straight alpha),
// rows packed at width x 4. Every call opens its own connection to the display named by
// $DISPLAY and closes it before returning, so nothing stays open between calls.
//
// Owning a selection means answering other programs after the call returns; the engine
// has no threads, so the offered bytes go to a small owner process ("corvane-clip",
// started through two forks, so it is no child of the caller) that answers requests until
// another owner takes the selection, then exits. It is a separate small program carried
// inside the library and started from memory, so it holds none of the caller's memory;
// where that cannot run, the fork itself serves. It keeps its own connection and no other
// descriptor of the caller.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pf {

enum class DisplayResult {
  NoDisplay,  // $DISPLAY unset or the server cannot be reached
  Failed,     // reached, but the request did not succeed (nothing changed)
  Done,
};

// True when $DISPLAY names a display (it may still be unreachable).
bool displayNamed();

// Puts a picture on CLIPBOARD, offered as "image/png" (the given file bytes) and as
// "image/bmp" (a 32-bit BMP made from rgba when someone asks for it). Both buffers are
// borrowed for the call; the owner process keeps its own copy. Done once the owner holds
// the selection.
DisplayResult offerClipboardImage(const std::vector<uint8_t>& png, const uint8_t* rgba, int32_t w,
                                  int32_t h);

// Reads the picture on CLIPBOARD: the bytes of its "image/png" form, else of its BMP form,
// at most maxBytes. Done with bytes filled when a picture was read; Done with bytes empty
// when the clipboard is empty or holds no picture (text only); Failed when the owner did
// not answer in time or sent more than maxBytes.
DisplayResult readClipboardImage(std::vector<uint8_t>& bytes, size_t maxBytes);

// The owner process started by the last successful offer (0 before any); for tests.
pid_t clipboardOwnerPid();
// Test hook: false makes offers serve from a fork of the caller, as happens where the
// owner program cannot be started from memory. True by default.
void useClipboardOwnerProgram(bool on);

// The root window of the default screen as RGBA32, alpha 255. `allocate` is called once
// with the size and returns where the w x h x 4 bytes go (null: give up, Failed).
// Uses the shared-memory extension on a local display, else XGetImage.
using PixelAllocator = std::function<uint8_t*(int32_t w, int32_t h)>;
DisplayResult captureRootWindow(const PixelAllocator& allocate);
// Test hook: false makes captures use XGetImage, as on a remote display. True by default.
void useSharedMemoryCapture(bool on);

// ---- conversion of X image rows (exposed for tests) ------------------------------
// A row of an X image of bitsPerPixel 32 or 24 (or 16) with the given channel masks and
// byte order (lsbFirst: least significant byte first) into RGBA32, alpha 255. The
// reference reads every pixel through its masks; the fast path handles 32-bit
// 0xFF0000 / 0xFF00 / 0xFF least-significant-first rows and defers the rest.
struct XRowFormat {
  int32_t bitsPerPixel = 32;
  bool lsbFirst = true;
  uint32_t redMask = 0xFF0000u, greenMask = 0xFF00u, blueMask = 0xFFu;
};
void xRowToRGBAReference(const uint8_t* src, uint8_t* dst, int32_t w, const XRowFormat& f);
void xRowToRGBAFast(const uint8_t* src, uint8_t* dst, int32_t w, const XRowFormat& f);
void xRowToRGBA(const uint8_t* src, uint8_t* dst, int32_t w, const XRowFormat& f);

}  // namespace pf
