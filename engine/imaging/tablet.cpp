// Tablet input: one context on the application's window, polled on request into a buffer of
// up to 256 packets; positions relative to the window's client origin, pressure scaled to
// 1..100. The backend (platform/tablet) is bound at first use; without it, or without a pen,
// every call gives its "no tablet" answer and input is mouse only.
#include <cmath>
#include <cstring>

#include "pelorin.h"
#include "platform/tablet/tablet_loader.h"

namespace {

constexpr int kMaxPackets = 256;

// Library-wide, not per document: the tablet outlives canvas re-creation.
struct TabletState {
  const CorvaneTabletBackend* backend = nullptr;  // the backend the context belongs to
  void* context = nullptr;
  PLR_Window window = nullptr;
  int32_t originX = 0, originY = 0;
  int32_t packetCount = 0;
  float pressureScale = 0.0f;
  int32_t range = 0, maximum = 0, minimum = 0;
  int32_t rememberedPressure = 100;
  CorvaneTabletPacket packets[kMaxPackets] = {};
} gTablet;

bool isPacket(int32_t i) { return static_cast<uint32_t>(i) < static_cast<uint32_t>(gTablet.packetCount); }

// trunc(raw x scale) with the raw value unsigned, the product in single precision like the
// scale (so full pressure on a 0..2047 axis reads 100, not 99); never above 100 (a device
// whose minimum is not 0 would otherwise exceed the 0..100 the application relies on).
int32_t scaledPressure(uint32_t raw) {
  const float p = static_cast<float>(raw) * gTablet.pressureScale;
  if (!(p < 100.0)) return 100;
  return static_cast<int32_t>(p);
}

void closeContext() {
  if (gTablet.context && gTablet.backend) gTablet.backend->close(gTablet.context);
  gTablet.context = nullptr;
  gTablet.backend = nullptr;
  gTablet.packetCount = 0;
}

}  // namespace

extern "C" {

PLR_API int32_t PLR_InitTablet(PLR_Window window) noexcept {
  // A second context would leak the first: close it.
  closeContext();
  gTablet.window = window;
  const CorvaneTabletBackend* b = pf::tabletBackend();
  if (!b) return 0;
  int32_t minimum = 0, maximum = 0;
  if (!b->pressure_axis(&minimum, &maximum)) return 0;
  gTablet.maximum = maximum;
  gTablet.minimum = minimum;
  gTablet.range = static_cast<int32_t>(static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum));
  // A zero range would divide by zero: refuse the context.
  if (gTablet.range == 0) return 0;
  gTablet.pressureScale = static_cast<float>(100.0 / static_cast<double>(static_cast<uint32_t>(gTablet.range)));
  void* ctx = b->open(window);
  if (!ctx) return 0;
  gTablet.context = ctx;
  gTablet.backend = b;
  return b->queue_size_set(ctx, kMaxPackets) ? 1 : 0;
}

PLR_API int32_t PLR_CloseTablet(void) noexcept {
  if (!gTablet.context) return 0;
  int r = gTablet.backend->close(gTablet.context);
  gTablet.context = nullptr;
  gTablet.backend = nullptr;
  gTablet.packetCount = 0;
  return r;
}

PLR_API int32_t PLR_SetTabletOrigin(void) noexcept {
  if (!gTablet.context) return 0;
  int32_t x = 0, y = 0;
  if (!gTablet.backend->client_origin(gTablet.window, &x, &y)) return 0;
  gTablet.originX = x;
  gTablet.originY = y;
  return 1;
}

PLR_API int32_t PLR_ReadTabletPackets(void) noexcept {
  gTablet.packetCount = 0;
  if (!gTablet.context) return 0;
  int n = gTablet.backend->packets_get(gTablet.context, kMaxPackets, gTablet.packets);
  gTablet.packetCount = n < 0 ? 0 : (n > kMaxPackets ? kMaxPackets : n);
  return gTablet.packetCount;
}

PLR_API int32_t PLR_ReadTabletPressure(int32_t i) noexcept {
  if (!gTablet.context) return gTablet.rememberedPressure;
  if (isPacket(i)) {
    int32_t p = scaledPressure(gTablet.packets[i].pressure);
    if (p == 0) p = 1;
    gTablet.rememberedPressure = p;
    return p;
  }
  // No packet: hand out the last value, then climb towards full pressure.
  int32_t r = gTablet.rememberedPressure;
  gTablet.rememberedPressure = r + 25 > 100 ? 100 : r + 25;
  return r;
}

PLR_API int32_t PLR_ResetTabletPressure(void) noexcept {
  gTablet.rememberedPressure = 10;
  if (!gTablet.context) return 0;
  return gTablet.backend->packets_get(gTablet.context, 1000, nullptr);
}

PLR_API int32_t PLR_ReadTabletX(int32_t i) noexcept {
  if (!gTablet.context || !isPacket(i)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(gTablet.packets[i].x) - static_cast<uint32_t>(gTablet.originX));
}

PLR_API int32_t PLR_ReadTabletY(int32_t i) noexcept {
  if (!gTablet.context || !isPacket(i)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(gTablet.packets[i].y) - static_cast<uint32_t>(gTablet.originY));
}

PLR_API int32_t PLR_IsPacketInvert(int32_t i) noexcept {
  if (!gTablet.context || !isPacket(i)) return 0;
  return (gTablet.packets[i].status & CORVANE_TABLET_INVERT) ? 1 : 0;
}

PLR_API int32_t PLR_PacketStatus(int32_t i) noexcept {
  if (!gTablet.context || !isPacket(i)) return 0;
  return static_cast<int32_t>(gTablet.packets[i].status);
}

PLR_API int32_t PLR_ReadRawTabletPressure(int32_t i) noexcept {
  // Only packets of the last poll: other indices would read stale or foreign memory.
  if (!gTablet.context || !isPacket(i)) return 0;
  return scaledPressure(gTablet.packets[i].pressure);
}

}  // extern "C"
