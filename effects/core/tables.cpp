// Lookup tables: pure functions of their indices, so they are built once per process.
// Every entry is computed in double precision and truncated toward zero.
#include "core/tables.h"

#include <cmath>
#include <mutex>

namespace qiv {
namespace {

LookupTables g_tables;
std::once_flag g_built;

void Build(LookupTables& t) {
  for (int i = 0; i < 256; ++i) {
    // The three weights sum to 1, but each product is truncated on its own, so white gives 62 +
    // 161 + 31 = 254.
    t.LumaTables.red[i] = static_cast<uint8_t>(static_cast<int>(i * 0.246));
    t.LumaTables.green[i] = static_cast<uint8_t>(static_cast<int>(i * 0.632));
    t.LumaTables.blue[i] = static_cast<uint8_t>(static_cast<int>(i * 0.122));
  }
  for (int r = 0; r < 256; ++r) {
    const double n = 128 - r;
    for (int j = 0; j < 256; ++j) {
      const double dx = j - 128;
      const double d = 2 * std::sqrt(n * n + dx * dx);
      double v = 0.075 * std::exp(-0.002 * d * d) + 0.925 * std::exp(-0.02 * d);
      if (v > 1.0) v = 1.0;
      t.RadialTable[r][j] = static_cast<uint8_t>(static_cast<int>(255 * v));
    }
  }
  const double k = static_cast<double>(1.0f / 127.0f);
  for (int b = 0; b < 256; ++b) {
    for (int a = 0; a < 256; ++a) {
      // Both halves leave b unchanged when a is 128. In the lower half b = 64 with a = 255 gives
      // 127.5, stored as 127.
      const double v = b <= 128 ? b * a * 0.0078125 : b + (255 - b) * (a - 128) * k;
      t.HardLightTable[b][a] = static_cast<uint8_t>(static_cast<int>(v));
    }
  }
  for (int a = 0; a < 256; ++a) {
    t.LerpTable[a][511] = 0;
    for (int d = -255; d <= 255; ++d) {
      const int v = static_cast<int>(static_cast<double>(a) * d / 255);
      // The low byte is enough because LerpByte adds modulo 256: a = 255 and d = -255 give -255,
      // stored as 1, and 255 + 1 wraps to 0.
      t.LerpTable[a][d + 255] = static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
    }
  }
  for (int m = 0; m < 524; ++m) {
    for (int v = 0; v < 256; ++v) {
      const int s = (m * v) >> 8;
      t.ScaleTable[m][v] = static_cast<uint8_t>(s > 255 ? 255 : s);
    }
  }
}

}  // namespace

void BuildLookupTables() {
  // Threads that arrive during the first call wait here until Build has finished, so none of them
  // goes on with half-filled tables.
  std::call_once(g_built, [] { Build(g_tables); });
}

const LookupTables& Tables() {
  BuildLookupTables();
  return g_tables;
}

}  // namespace qiv
