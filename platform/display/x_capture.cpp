// The root window picture. X image rows (32 or 24 bits per pixel, or 16, channels by
// their masks) become RGBA32 rows: bytes red, green, blue, alpha 255.
#include "platform/display/x_display.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/display/x_connection.h"
#include "platform/host/fast_paths.h"

#if CORVANE_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif
#if CORVANE_HAVE_XSHM
#include <X11/extensions/XShm.h>
#endif

namespace pf {

namespace {

// The 8-bit value of a channel: the masked bits scaled to 0..255 (the high bits when the
// channel is wider than 8, the bits repeated when narrower).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t value(uint32_t px) const {
    if (!bits) return 0;
    uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    uint32_t out = 0;
    for (int got = 0; got < 8; got += bits) out = (out << bits) | v;
    return uint8_t(out >> ((8 + bits - 1) / bits * bits - 8));
  }
};

}  // namespace

void xRowToRGBAReference(const uint8_t* src, uint8_t* dst, int32_t w, const XRowFormat& f) {
  const Channel r(f.redMask), g(f.greenMask), b(f.blueMask);
  const int bytes = f.bitsPerPixel / 8;
  for (int32_t x = 0; x < w; ++x, src += bytes, dst += 4) {
    uint32_t px = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t byte = src[f.lsbFirst ? i : bytes - 1 - i];
      px |= byte << (8 * i);
    }
    dst[0] = r.value(px);
    dst[1] = g.value(px);
    dst[2] = b.value(px);
    dst[3] = 255;
  }
}

void xRowToRGBAFast(const uint8_t* src, uint8_t* dst, int32_t w, const XRowFormat& f) {
  if (f.bitsPerPixel != 32 || !f.lsbFirst || f.redMask != 0xFF0000u || f.greenMask != 0xFF00u ||
      f.blueMask != 0xFFu) {
    xRowToRGBAReference(src, dst, w, f);
    return;
  }
  // Bytes blue, green, red, unused: swap red and blue and set alpha, a word at a time.
  for (int32_t x = 0; x < w; ++x) {
    uint32_t v;
    std::memcpy(&v, src + size_t(x) * 4, 4);
    const uint32_t o = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
    std::memcpy(dst + size_t(x) * 4, &o, 4);
  }
}

void xRowToRGBA(const uint8_t* src, uint8_t* dst, int32_t w, const XRowFormat& f) {
  if (fastPathsEnabled()) xRowToRGBAFast(src, dst, w, f);
  else xRowToRGBAReference(src, dst, w, f);
}

namespace {
bool g_useShm = true;
}
void useSharedMemoryCapture(bool on) { g_useShm = on; }

#if !CORVANE_HAVE_X11

DisplayResult captureRootWindow(const PixelAllocator&) { return DisplayResult::NoDisplay; }

#else

namespace {

#if CORVANE_HAVE_XSHM
bool g_shmRefused = false;
int noteShmError(Display*, XErrorEvent*) {
  g_shmRefused = true;
  return 0;
}

// The whole image through a shared segment; null when the extension is absent or the
// server cannot attach (a remote display). The segment is marked for removal at once, so
// it goes away with the last detach whatever happens.
XImage* grabShared(Display* d, Window root, const XWindowAttributes& wa, XShmSegmentInfo& seg) {
  if (!XShmQueryExtension(d)) return nullptr;
  XImage* img = XShmCreateImage(d, wa.visual, unsigned(wa.depth), ZPixmap, nullptr, &seg, unsigned(wa.width),
                                unsigned(wa.height));
  if (!img) return nullptr;
  seg.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(img->height), IPC_CREAT | 0600);
  if (seg.shmid < 0) {
    XDestroyImage(img);
    return nullptr;
  }
  seg.shmaddr = img->data = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
  if (seg.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(seg.shmid, IPC_RMID, nullptr);
    img->data = nullptr;
    XDestroyImage(img);
    return nullptr;
  }
  seg.readOnly = False;
  g_shmRefused = false;
  XErrorHandler previous = XSetErrorHandler(noteShmError);
  XShmAttach(d, &seg);
  XSync(d, False);
  shmctl(seg.shmid, IPC_RMID, nullptr);
  bool ok = !g_shmRefused && XShmGetImage(d, root, img, 0, 0, AllPlanes);
  XSync(d, False);
  ok = ok && !g_shmRefused;
  XSetErrorHandler(previous);
  if (!ok) {
    if (!g_shmRefused) XShmDetach(d, &seg);
    XSync(d, False);
    shmdt(seg.shmaddr);
    img->data = nullptr;
    XDestroyImage(img);
    return nullptr;
  }
  return img;
}
#else
struct XShmSegmentInfo {
  char* shmaddr = nullptr;
};
XImage* grabShared(Display*, Window, const XWindowAttributes&, XShmSegmentInfo&) { return nullptr; }
void XShmDetach(Display*, XShmSegmentInfo*) {}
#endif

int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

DisplayResult captureRootWindow(const PixelAllocator& allocate) {
  if (!displayNamed()) return DisplayResult::NoDisplay;
  xconn::Connection conn;
  Display* d = conn.d;
  if (!d) return DisplayResult::NoDisplay;
  DisplayResult result = DisplayResult::Failed;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes wa;
  XShmSegmentInfo seg{};
  XImage* img = nullptr;
  bool shared = false;
  if (XGetWindowAttributes(d, root, &wa) && wa.width > 0 && wa.height > 0) {
    if (g_useShm) img = grabShared(d, root, wa, seg);
    shared = img != nullptr;
    if (!img) {
      XErrorHandler previous = XSetErrorHandler(ignoreError);
      img = XGetImage(d, root, 0, 0, unsigned(wa.width), unsigned(wa.height), AllPlanes, ZPixmap);
      XSync(d, False);
      XSetErrorHandler(previous);
    }
  }
  if (img && !conn.dead && (img->bits_per_pixel == 32 || img->bits_per_pixel == 24 || img->bits_per_pixel == 16)) {
    if (uint8_t* out = allocate(img->width, img->height)) {
      XRowFormat f;
      f.bitsPerPixel = img->bits_per_pixel;
      f.lsbFirst = img->byte_order == LSBFirst;
      f.redMask = uint32_t(img->red_mask);
      f.greenMask = uint32_t(img->green_mask);
      f.blueMask = uint32_t(img->blue_mask);
      for (int y = 0; y < img->height; ++y)
        xRowToRGBA(reinterpret_cast<const uint8_t*>(img->data) + size_t(y) * size_t(img->bytes_per_line),
                   out + size_t(y) * size_t(img->width) * 4, img->width, f);
      result = DisplayResult::Done;
    }
  }
  if (img) {
    if (shared) {
      XShmDetach(d, &seg);
      XSync(d, False);
      shmdt(seg.shmaddr);
      img->data = nullptr;
    }
    XDestroyImage(img);
  }
  return result;
}

#endif  // CORVANE_HAVE_X11

}  // namespace pf
