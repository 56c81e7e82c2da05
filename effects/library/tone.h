// The mapping tables of the tone effects, exposed so tests can check entries by hand.
// Internal to effects/.
#pragma once

#include <cstdint>

namespace qiv {

// Gamma: trunc(pow(i / 255, exponent x 0.01) x 255), its low 8 bits; exponent 100 is the
// identity, 0 gives 255 everywhere, a negative exponent gives entry 0 the value 255.
void BuildGammaTable(int32_t exponent, uint8_t table[256]);
// Channel gain: k = trunc(gain x 2.56); i x k >> 8, 0 below 0, 255 from 65536 on.
void BuildGainTable(int32_t gain, uint8_t table[256]);
// Contrast: a = trunc(contrast x 2.56), w = a x (k - 128); (w >> 8) + 128 within -32768 .. 32767,
// 0 below, 255 above.
void BuildContrastTable(int32_t contrast, uint8_t table[256]);

}  // namespace qiv
