// SANE binding. Output pixels: RGBA32, bytes red, green, blue, alpha 255; grey samples go
// to all three channels, 16-bit samples (host byte order) keep their high byte, line-art
// bits are 1 = black.
#include "platform/scanner/sane_scanner.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <type_traits>

#if CORVANE_HAVE_SANE
#include <sane/sane.h>
#include <sane/saneopts.h>
#endif

namespace pf {

#if !CORVANE_HAVE_SANE

bool scannerLibraryAvailable() { return false; }
// Without SANE the list is still emptied, so a caller never sees entries from an earlier call.
bool listScanners(std::vector<ScannerDevice>& out) {
  out.clear();
  return false;
}
bool acquireColourPicture(const std::string&, int32_t, const ScanAllocator&, const ScanProgress&) { return false; }

#else

namespace {

// The pointers may be called only when loaded is true, which requires every symbol to have been
// found.
struct SaneApi {
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*getOption)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;
  bool loaded = false;
};

// Loaded once, kept for the life of the process (backends it loads may not unload cleanly).
const SaneApi& api() {
  // The static initialiser runs once, even with concurrent first calls. A failed load is
  // remembered too and is not retried.
  static SaneApi a = [] {
    SaneApi s;
    // Loading at run time lets the program start on systems without SANE; the missing library then
    // shows up as loaded being false.
    void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return s;
    auto bind = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    s.loaded = bind(s.init, "sane_init") && bind(s.exit, "sane_exit") && bind(s.getDevices, "sane_get_devices") &&
               bind(s.open, "sane_open") && bind(s.close, "sane_close") &&
               bind(s.getOption, "sane_get_option_descriptor") && bind(s.controlOption, "sane_control_option") &&
               bind(s.getParameters, "sane_get_parameters") && bind(s.start, "sane_start") &&
               bind(s.read, "sane_read") && bind(s.cancel, "sane_cancel");
    return s;
  }();
  return a;
}

// sane_init .. sane_exit around one call.
struct Session {
  bool ok = false;
  Session() {
    const SaneApi& a = api();
    SANE_Int version = 0;
    // The loaded test comes first because init is a null pointer when the library is missing. The
    // destructor calls exit only after an init that succeeded.
    ok = a.loaded && a.init(&version, nullptr) == SANE_STATUS_GOOD;
  }
  ~Session() {
    if (ok) api().exit();
  }
};

// Asks for colour: the scan mode option set to "Color" when the device offers it.
void requestColour(SANE_Handle h) {
  const SaneApi& a = api();
  // Option 0 holds the number of options in SANE, so the search starts at 1 and ends at the first
  // null descriptor.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* o = a.getOption(h, i);
    if (!o) return;
    // The constraint is a union, so its type must be checked before string_list is read.
    if (!o->name || std::strcmp(o->name, SANE_NAME_SCAN_MODE) != 0 || o->type != SANE_TYPE_STRING ||
        !SANE_OPTION_IS_SETTABLE(o->cap) || o->constraint_type != SANE_CONSTRAINT_STRING_LIST)
      continue;
    for (const SANE_String_Const* v = o->constraint.string_list; v && *v; ++v) {
      if (std::strcmp(*v, SANE_VALUE_SCAN_MODE_COLOR) != 0) continue;
      // SANE takes a string value in a buffer of o->size bytes, which can be longer than the word
      // itself. The zeroed extra byte keeps the copy terminated even if it fills the whole size.
      std::unique_ptr<char[]> buf(new char[size_t(o->size) + 1]());
      std::strncpy(buf.get(), *v, size_t(o->size));
      // The result is ignored: the scan goes on in whatever mode the device keeps, and the frame
      // format is read again after the start.
      a.controlOption(h, i, SANE_ACTION_SET_VALUE, buf.get(), nullptr);
      return;
    }
    return;
  }
}

bool frameSupported(const SANE_Parameters& p) {
  if (p.format == SANE_FRAME_RGB) return p.depth == 8 || p.depth == 16;
  if (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
      p.format == SANE_FRAME_BLUE)
    return p.depth == 1 || p.depth == 8 || p.depth == 16;
  return false;
}

// Sample x of channel c of a row (channels 1 or 3) as 8 bits.
uint8_t sampleAt(const uint8_t* row, int32_t x, int c, int channels, int depth) {
  // Counted in samples, not bytes. For line art, sample 10 is in byte 1 at bit 5, as the leftmost
  // pixel is the highest bit.
  const size_t i = size_t(x) * size_t(channels) + size_t(c);
  if (depth == 8) return row[i];
  if (depth == 16) {
    uint16_t v;
    // Copied rather than cast, because a row of bytes need not be aligned for uint16_t.
    std::memcpy(&v, row + i * 2, 2);
    return uint8_t(v >> 8);
  }
  return ((row[i / 8] >> (7 - (i & 7))) & 1) ? 0 : 255;
}

}  // namespace

bool scannerLibraryAvailable() {
  Session s;
  return s.ok;
}

bool listScanners(std::vector<ScannerDevice>& out) {
  out.clear();
  Session s;
  if (!s.ok) return false;
  const SANE_Device** list = nullptr;
  // A failed query gives true with an empty list; false means the library could not be loaded or
  // initialised. SANE_TRUE limits the search to devices attached to this machine.
  if (api().getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return true;
  // The array ends with a null pointer and belongs to SANE, so it is walked while the session is
  // open.
  for (; *list; ++list) {
    const SANE_Device* d = *list;
    out.push_back({d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                   d->type ? d->type : ""});
  }
  return true;
}

bool acquireColourPicture(const std::string& device, int32_t maxSide, const ScanAllocator& allocate,
                          const ScanProgress& progress) {
  Session s;
  if (!s.ok) return false;
  const SaneApi& a = api();
  std::string name = device;
  // An empty name selects the first device found.
  if (name.empty()) {
    const SANE_Device** list = nullptr;
    if (a.getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list || !list[0] || !list[0]->name) return false;
    name = list[0]->name;
  }
  SANE_Handle h = nullptr;
  if (a.open(name.c_str(), &h) != SANE_STATUS_GOOD || !h) return false;
  requestColour(h);

  bool ok = false;
  uint8_t* out = nullptr;
  int32_t w = 0, height = 0;
  std::vector<uint8_t> frame;
  int lastPercent = -1;
  // A picture arrives as one grey or RGB frame, or as separate red, green and blue frames, hence
  // at most three rounds.
  for (int frameNo = 0; frameNo < 3; ++frameNo) {
    if (a.start(h) != SANE_STATUS_GOOD) break;
    // Asked after start, when SANE reports the actual values of the frame rather than an estimate.
    SANE_Parameters p{};
    if (a.getParameters(h, &p) != SANE_STATUS_GOOD || !frameSupported(p)) break;
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // The fewest bytes that hold a row, rounded up: 13 line-art pixels need 2 bytes. A shorter
    // line would make sampleAt read past the row.
    const size_t minLine = (size_t(p.pixels_per_line) * size_t(channels) * size_t(p.depth) + 7) / 8;
    // A negative line count means the length is unknown and passes; zero is refused. The upper
    // limit on a line allows three 16-bit channels per pixel plus 8 bytes of padding.
    if (p.pixels_per_line < 1 || p.pixels_per_line > maxSide || p.lines == 0 || p.lines > maxSide ||
        p.bytes_per_line < 1 || size_t(p.bytes_per_line) < minLine ||
        size_t(p.bytes_per_line) > size_t(maxSide) * 6 + 8)
      break;
    // Later colour passes fill the same pixels, so their size must match the first.
    if (out && (p.pixels_per_line != w || (p.lines > 0 && p.lines != height))) break;
    // The whole frame first (a device that does not know its length ends it by EOF).
    const size_t line = size_t(p.bytes_per_line);
    const size_t expected = p.lines > 0 ? line * size_t(p.lines) : 0;
    // Bounds the memory used when a device announces no length or sends more than it announced.
    const size_t cap = line * size_t(maxSide);
    frame.clear();
    frame.reserve(expected ? expected : line * 64);
    std::vector<uint8_t> chunk(1 << 16);
    SANE_Status st = SANE_STATUS_GOOD;
    for (;;) {
      SANE_Int n = 0;
      st = a.read(h, chunk.data(), SANE_Int(chunk.size()), &n);
      if (st != SANE_STATUS_GOOD) break;
      if (n > 0) {
        if (frame.size() + size_t(n) > cap) {
          // Any status other than EOF makes the check after the loop abandon the scan.
          st = SANE_STATUS_NO_MEM;
          break;
        }
        frame.insert(frame.end(), chunk.data(), chunk.data() + n);
      }
      if (expected && progress) {
        const bool pass = p.format != SANE_FRAME_RGB && p.format != SANE_FRAME_GRAY;
        int pct = int(frame.size() * 100 / expected);
        if (pct > 100) pct = 100;
        // Each colour pass counts for a third: halfway through the second, (100 + 50) / 3 reports
        // 50.
        if (pass) pct = (frameNo * 100 + pct) / 3;
        if (pct != lastPercent) progress(lastPercent = pct);
      }
    }
    if (st != SANE_STATUS_EOF) break;
    // The division drops an incomplete last line.
    const int32_t lines = int32_t(frame.size() / line);
    if (p.lines > 0 ? lines < p.lines : lines < 1) break;  // ended short
    // The picture is allocated only after the first full frame, because a device of unknown length
    // fixes the height only then.
    if (!out) {
      w = p.pixels_per_line;
      height = p.lines > 0 ? p.lines : lines;
      out = allocate(w, height);
      if (!out) break;
      std::memset(out, 0, size_t(w) * size_t(height) * 4);
    } else if (lines < height) {
      // A later pass of unknown length may be shorter than the first, and the copy below would
      // read past its end. Surplus lines are ignored.
      break;
    }
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = frame.data() + size_t(y) * line;
      uint8_t* o = out + size_t(y) * size_t(w) * 4;
      for (int32_t x = 0; x < w; ++x, o += 4) {
        if (p.format == SANE_FRAME_RGB) {
          for (int c = 0; c < 3; ++c) o[c] = sampleAt(row, x, c, 3, p.depth);
        } else if (p.format == SANE_FRAME_GRAY) {
          o[0] = o[1] = o[2] = sampleAt(row, x, 0, 1, p.depth);
        } else {
          // A colour pass writes only its own byte, leaving those of the earlier passes in place.
          o[p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2] = sampleAt(row, x, 0, 1, p.depth);
        }
        o[3] = 255;
      }
    }
    // The only way to success: a scan that breaks off, or shows no last frame within three,
    // returns false.
    if (p.last_frame) {
      ok = true;
      break;
    }
  }
  // SANE wants cancel after a completed scan as well as an aborted one. The handle is closed here,
  // before the Session destructor calls sane_exit.
  a.cancel(h);
  a.close(h);
  return ok;
}

#endif  // CORVANE_HAVE_SANE

}  // namespace pf
