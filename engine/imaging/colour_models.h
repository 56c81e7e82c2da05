// Single-colour conversions between 8-bit RGB and HSV, HSL, CIE XYZ (sRGB primaries,
// D65), CIE L*a*b* (D65) and CMYK. Pure functions, safe from any thread.
//
// Every intermediate is a double; a byte scales to 0..1 by x 0.00392156862745098 and a
// channel c on 0..1 leaves as trunc(c x 255). Hue in degrees; HSV/HSL s, v, l and CMYK
// on 0..1; XYZ with white Y = 100; L* 0..100, a* b* signed.
//
// Inputs outside their domain (ints outside 0..255, hues outside 0..360, other components
// outside 0..1, NaN, inf, huge values) never reach a float-to-int conversion: channels are
// clamped to 0..255 in double first (NaN gives 0), hues are wrapped into 0..360, and every
// output channel is always written. In-domain results are exactly those of the formulas.
#pragma once

#include <cstdint>

namespace plr {

// h in [0, 360), or -1 for a grey (then s = 0); s, v on 0..1.
void RgbToHsv(int32_t r, int32_t g, int32_t b, double& h, double& s, double& v);
void HsvToRgb(double h, double s, double v, uint8_t& r, uint8_t& g, uint8_t& b);
// h in [0, 360) (0 for a grey); s, l on 0..1.
void RgbToHsl(int32_t r, int32_t g, int32_t b, double& h, double& s, double& l);
// One HSL channel 0..255 (hue corrected by one turn at most).
int32_t HueToChannel(double m1, double m2, double hue);
void HslToRgb(double h, double s, double l, uint8_t& r, uint8_t& g, uint8_t& b);
// X, Y, Z each >= 0.
void RgbToXyz(int32_t r, int32_t g, int32_t b, double& X, double& Y, double& Z);
// Channels clamped to 0..255.
void XyzToRgb(double X, double Y, double Z, uint8_t& r, uint8_t& g, uint8_t& b);
void XyzToLab(double X, double Y, double Z, double& L, double& a, double& bStar);
// X, Y, Z each >= 0.
void LabToXyz(double L, double a, double bStar, double& X, double& Y, double& Z);
void LabToRgb(double L, double a, double bStar, uint8_t& r, uint8_t& g, uint8_t& b);
// Takes the complements c1 = 1 - r/255 (x 0.00392156862745098), c2, c3.
void RgbToCmyk(double c1, double c2, double c3, double& C, double& M, double& Y, double& K);
void CmykToRgb(double C, double M, double Y, double K, uint8_t& r, uint8_t& g, uint8_t& b);

}  // namespace plr
