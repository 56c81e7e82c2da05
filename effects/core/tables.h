// Lookup tables of the effect library, built once per process and read-only afterwards.
#pragma once

#include <cstdint>

namespace qiv {

struct LumaTable {
  uint8_t red[256];     // trunc(i x 0.246)
  uint8_t green[256];   // trunc(i x 0.632)
  uint8_t blue[256];    // trunc(i x 0.122)
};

struct LookupTables {
  LumaTable LumaTables;
  uint8_t RadialTable[256][256];      // [row][column]
  uint8_t HardLightTable[256][256];   // [b][a]
  int8_t LerpTable[256][512];         // [a][d + 255], d = -255 .. 255: low 8 bits of trunc(a x d / 255)
  uint8_t ScaleTable[524][256];       // [m][v]: min(255, (m x v) >> 8)
};

// Fills the tables; any call after the first does nothing.
void BuildLookupTables();
// The tables (built on first use).
const LookupTables& Tables();

// Luma of a BGRA32 pixel's colour bytes: at most 254.
inline int Luma(const LookupTables& t, const uint8_t* pixel) {
  return t.LumaTables.blue[pixel[0]] + t.LumaTables.green[pixel[1]] + t.LumaTables.red[pixel[2]];
}

// c + trunc((p - c) x a / 255) modulo 256, for bytes c and p and weight a.
inline uint8_t LerpByte(const LookupTables& t, int a, uint8_t c, uint8_t p) {
  return static_cast<uint8_t>(c + t.LerpTable[a][p - c + 255]);
}

}  // namespace qiv
