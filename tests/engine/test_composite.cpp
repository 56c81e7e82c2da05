// The compositor: per-pixel results of every mode family, the merges and layer-mask choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/layers.h"
#include "paint/blend_modes.h"
#include "paint/composite.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

// One row is a single source pixel, destination pixel and optional mask pixel with the exact
// destination expected afterwards. The test repeats the row over a whole small canvas, so a row
// needs to describe only one pixel. Channels run red, green, blue, alpha, each 0..0xFFFF.
struct PixelCase {
  const char* what;
  // Signed so that the table can hold indexes outside the valid range: the rows with 40 and -3
  // expect the same results as their mode 0 counterparts.
  int32_t mode;
  uint16_t src[4];
  uint16_t dst[4];
  // Counted in 1/256 steps, not percent: 256 is full strength and scales the source alpha by
  // (alpha x opacity) >> 8. With 128, an alpha of 0xFFFF becomes 0x7FFF.
  int32_t opacity;
  // Keeps the destination alpha while the colour is still painted: white over a clear pixel gives
  // 0xFFFE in the colour channels and leaves alpha at 0.
  bool preserve;
  // Needed because an all-zero mask is a meaningful input of its own (mask alpha 0 means no
  // masking), so the mask values cannot tell whether a mask is present.
  bool hasMask;
  // The mask's alpha acts as a switch and its grey as the amount. In the grey mask row the mean of
  // 0x3000, 0x6000 and 0x9000 is 0x6000, so a source alpha of 0x8000 becomes 0x3000, and the blend
  // onto a clear pixel truncates that to 0x2FFF. Black with alpha 1 is enough to remove the
  // source.
  uint16_t mask[4];
  // Compared without tolerance, alpha included, so a kernel that rounds where another truncates
  // fails by one.
  uint16_t expect[4];
};

// Expected values worked out from the formulas by a separate model; they include the
// truncation of every step (an opaque 0xFF00 under a clear source becomes 0xFEFF) and the
// limit of shaded channels to 0..0xFFFF.
const PixelCase kPixelCases[] = {
    {"normal opaque over black", 0, {0xFFFF, 0x8000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x7FFF, 0x0000, 0xFFFF}},
    {"normal white over clear", 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0x1234, 0x5678, 0x9ABC, 0x0000}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
    {"normal half over clear", 0, {0x4000, 0x4000, 0x4000, 0x8000}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0x3FFF, 0x3FFF, 0x3FFF, 0x7FFF}},
    {"drift: clear source lowers opaque", 0, {0x1111, 0x2222, 0x3333, 0x0000}, {0x8000, 0xFF00, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x7FFF, 0xFEFF, 0xFFFE, 0xFFFF}},
    {"opacity 0 keeps alpha", 0, {0xFFFF, 0x0000, 0x0000, 0xFFFF}, {0x8000, 0x8000, 0x8000, 0x4000}, 0, false, false, {}, {0x7FFE, 0x7FFE, 0x7FFE, 0x4000}},
    {"preserve keeps clear alpha", 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, true, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0x0000}},
    {"partly clear over partly clear", 0, {0xFFFF, 0x0000, 0x0000, 0x8000}, {0x0000, 0x0000, 0xFFFF, 0x8000}, 256, false, false, {}, {0x9FFE, 0x0000, 0x5FFE, 0xBFFF}},
    {"opacity 128", 0, {0xFFFF, 0x4000, 0x1234, 0xFFFF}, {0x0100, 0x8000, 0xFFFF, 0xC000}, 128, false, false, {}, {0x906D, 0x5BFF, 0x7A3C, 0xDFFF}},
    {"index 40 paints normal", 40, {0xFFFF, 0x8000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x7FFF, 0x0000, 0xFFFF}},
    {"negative index paints normal", -3, {0x4000, 0x4000, 0x4000, 0x8000}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0x3FFF, 0x3FFF, 0x3FFF, 0x7FFF}},
    {"colour mode", 1, {0x8000, 0xFFFF, 0x1234, 0xFFFF}, {0x8000, 0x4000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x3FFF, 0x3FFE, 0x1232, 0xFFFF}},
    {"colour mode", 2, {0x8000, 0x0000, 0xFFFF, 0xFFFF}, {0x8000, 0x1234, 0x0000, 0xFFFF}, 256, false, false, {}, {0xBFFF, 0x1234, 0xFFFE, 0xFFFF}},
    {"colour mode", 3, {0x1000, 0x9000, 0x5555, 0xFFFF}, {0x2000, 0x8000, 0x5555, 0xFFFF}, 256, false, false, {}, {0x0FFF, 0x7FFF, 0x5554, 0xFFFF}},
    {"colour mode", 4, {0x1000, 0x9000, 0x5555, 0xFFFF}, {0x2000, 0x8000, 0x5555, 0xFFFF}, 256, false, false, {}, {0x1FFF, 0x8FFF, 0x5554, 0xFFFF}},
    {"colour mode", 5, {0x1000, 0x9000, 0x0000, 0xFFFF}, {0x3000, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x1FFF, 0x0FFF, 0xFFFE, 0xFFFF}},
    {"colour mode", 6, {0x1000, 0x9000, 0xFFFF, 0xFFFF}, {0x3000, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x3FFF, 0xEFFD, 0x0000, 0xFFFF}},
    {"colour mode", 7, {0xFFFF, 0x8000, 0xFFFF, 0xFFFF}, {0x0001, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x7FFF, 0x0001, 0xFFFF}},
    {"colour mode", 8, {0x8000, 0x8000, 0xFFFF, 0xFFFF}, {0x7FFE, 0x7FFF, 0x4000, 0xFFFF}, 256, false, false, {}, {0x7FFD, 0x7FFF, 0x7FFE, 0xFFFF}},
    {"colour mode", 9, {0x7FFE, 0x7FFF, 0x4000, 0xFFFF}, {0x8000, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x7FFD, 0x7FFF, 0x7FFE, 0xFFFF}},
    {"colour mode", 10, {0x0000, 0x0000, 0x4000, 0xFFFF}, {0xFFFF, 0x0000, 0x8000, 0xFFFF}, 256, false, false, {}, {0xFFFD, 0x0000, 0x3FFF, 0xFFFF}},
    {"colour mode", 11, {0xFFFE, 0xFFFF, 0x4000, 0xFFFF}, {0x8000, 0x1234, 0x2000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0x2AA9, 0xFFFF}},
    {"colour mode", 12, {0x0001, 0x8000, 0xFFFF, 0xFFFF}, {0x0000, 0x8000, 0x1234, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x1233, 0xFFFF}},
    {"colour mode", 13, {0x8000, 0xFFFF, 0x1000, 0xFFFF}, {0x8000, 0x0010, 0x4000, 0xFFFF}, 256, false, false, {}, {0x8000, 0xFFFE, 0x1110, 0xFFFF}},
    {"colour mode", 14, {0xFFFF, 0x8000, 0x1000, 0xFFFF}, {0xFFFE, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x8000, 0xFFFE, 0xFFFF}},
    {"colour mode", 15, {0x8000, 0x9000, 0x0000, 0xFFFF}, {0x8000, 0x1000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x9FFF, 0x0000, 0xFFFF}},
    {"colour mode", 16, {0x8000, 0x9000, 0xFFFF, 0xFFFF}, {0x8000, 0x1000, 0x1234, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x1233, 0xFFFF}},
    {"colour mode", 17, {0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF}, {0x1234, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x1233, 0x7FFF, 0xFFFE, 0xFFFF}},
    {"colour mode", 17, {0x0000, 0x0000, 0x0000, 0xFFFF}, {0x1234, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x7FFF, 0xFFFF}},
    {"colour mode", 17, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0x1234, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x9233, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"colour mode", 18, {0x0000, 0x0000, 0x0000, 0xFFFF}, {0x1234, 0xF000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x0000, 0x1001, 0x2000, 0xFFFF}},
    {"colour mode", 18, {0xC000, 0xC000, 0xC000, 0xFFFF}, {0x1234, 0x8000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x8234, 0xF000, 0xFFFE, 0xFFFF}},
    {"colour mode", 19, {0x0000, 0x8000, 0xFFFF, 0xFFFF}, {0x1234, 0x5678, 0x9ABC, 0xFFFF}, 256, false, false, {}, {0x1233, 0x5677, 0x9ABB, 0xFFFF}},
    {"multiply over partly clear", 1, {0x8000, 0xFFFF, 0x2000, 0xC000}, {0xFFFF, 0x4000, 0x8000, 0x6000}, 256, false, false, {}, {0x7A7D, 0x99FC, 0x1C86, 0xD7FF}},
    {"dodge over clear uses source as base", 11, {0x4000, 0x8000, 0xC000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0x5554, 0xFFFE, 0xFFFE, 0xFFFE}},
    {"alpha filter", 20, {0x1234, 0x5678, 0x9ABC, 0xC000}, {0x8000, 0x8000, 0x8000, 0xFFFF}, 256, false, false, {}, {0x9FFE, 0x9FFE, 0x9FFE, 0xFFFF}},
    {"black outline at half alpha", 21, {0xFFFF, 0x0000, 0x0000, 0x8000}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x0000, 0xFFFF}},
    {"black outline at 0xFF00 keeps colour", 21, {0xFFFF, 0x0000, 0x0000, 0xFF00}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x00FE, 0x00FE, 0xFFFF}},
    {"outline tint 1 low", 22, {0xFFFF, 0x0000, 0x0000, 0x1000}, {0x0000, 0x0000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0xEFFE, 0x0000, 0x0FFF, 0xFFFF}},
    {"outline tint 1 high", 22, {0xFFFF, 0x0000, 0x0000, 0x9000}, {0x0000, 0x0000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x2FFE, 0x0000, 0xCFFF, 0xFFFF}},
    {"outline tint 2 high", 23, {0xFFFF, 0x0000, 0x0000, 0x9000}, {0x0000, 0x0000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x7FFE, 0x0000, 0x7FFF, 0xFFFF}},
    {"alpha invert", 24, {0xFFFF, 0x0000, 0x0000, 0x3000}, {0x0000, 0xFFFF, 0x0000, 0xFFFF}, 256, false, false, {}, {0xCFFE, 0x2FFF, 0x0000, 0xFFFF}},
    {"alpha invert of clear", 24, {0xFFFF, 0x0000, 0x0000, 0x0000}, {0x0000, 0xFFFF, 0x0000, 0xFFFF}, 256, false, false, {}, {0x0000, 0xFFFE, 0x0000, 0xFFFF}},
    {"alpha shader", 25, {0xFFFF, 0x0000, 0x0000, 0x3000}, {0x0000, 0xFFFF, 0x0000, 0x8000}, 256, false, false, {}, {0x2FFF, 0x2FFF, 0x2FFF, 0xFFFE}},
    {"shader colour darkens", 26, {0x8000, 0x9000, 0xF000, 0x3000}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x5001, 0xFFFF}},
    {"shader colour lightens", 26, {0x8000, 0x9000, 0xF000, 0xC000}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"shader texture2", 27, {0x8000, 0x9000, 0xF000, 0xC000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"shader texture2 dark", 27, {0x1000, 0x2000, 0x3000, 0x2000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x0000, 0xFFFF}},
    {"highlight texture2 low", 28, {0x8000, 0x9000, 0xF000, 0x6000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x4955, 0x8955, 0xC7FF, 0xFFFF}},
    {"highlight texture2 high", 28, {0x8000, 0x9000, 0xF000, 0xE000}, {0x4000, 0x8000, 0xC000, 0x9000}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
    {"alpha smooth", 29, {0x8000, 0x9000, 0xF000, 0x7000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x4C00, 0x82FF, 0xC900, 0xFFFF}},
    {"smooth lum lightens, clamped at 0xFFFF", 30, {0x0000, 0x8000, 0xFFFF, 0xFFFF}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"smooth lum darkens", 30, {0x8000, 0x9000, 0xF000, 0x4000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x3FFF, 0x47FF, 0x77FF, 0xFFFF}},
    {"smooth lum hard edge drops low coverage", 30, {0x8000, 0x9000, 0xF000, 0x1000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x3FFF, 0x7FFF, 0xBFFF, 0xFFFF}},
    {"smooth lum2 darkens", 31, {0x8000, 0x9000, 0xF000, 0x4000}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x5FFF, 0x6BFF, 0xB3FF, 0xFFFF}},
    {"smooth lum2 lightens, clamped", 31, {0x0000, 0x0000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"smooth lum3 lightens, clamped", 32, {0x0000, 0x0001, 0x8000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"smooth lum3 relief pixel", 32, {0x7FFF, 0x7FFF, 0x7FFF, 0xC000}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xB6DB, 0xB6DB, 0xB6DB, 0xFFFF}},
    {"smooth lum3 below zero at coverage 0", 32, {0x8000, 0xFFFF, 0x1234, 0x0000}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0x0000, 0x0000, 0x0000, 0x0000}},
    {"smooth lum4 soft edge ramp", 33, {0x8000, 0x9000, 0xF000, 0x2100}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x31A2, 0x61C8, 0x92FF, 0xFFFF}},
    {"smooth lum4 below zero at coverage 0", 33, {0xFFFF, 0xFFFF, 0xFFFF, 0x0000}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0x0000, 0x0000, 0x0000, 0x0000}},
    {"smooth lum5 soft edge", 34, {0x8000, 0x9000, 0xF000, 0x2200}, {0x4000, 0x8000, 0xC000, 0xFFFF}, 256, false, false, {}, {0x30F8, 0x5309, 0x7FBF, 0xFFFF}},
    {"smooth lum5 lightens, clamped", 34, {0x0000, 0x0000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"overlay outline on clear layer", 35, {0xFFFF, 0xFFFF, 0xFFFF, 0x0000}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"overlay outline edge takes destination", 35, {0xFFFF, 0x0000, 0x0000, 0x8000}, {0x1234, 0x5678, 0x9ABC, 0x8000}, 256, false, false, {}, {0x1233, 0x5677, 0x9ABB, 0xFFFE}},
    {"overlay outline solid keeps colour", 35, {0xFFFF, 0x0000, 0x0000, 0xFFFF}, {0x1234, 0x5678, 0x9ABC, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0x0000, 0x0000, 0xFFFF}},
    {"alpha highlight drops strong", 36, {0xFFFF, 0x0000, 0x0000, 0x8000}, {0x8000, 0x8000, 0x8000, 0xFFFF}, 256, false, false, {}, {0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF}},
    {"alpha highlight keeps weak", 36, {0xFFFF, 0x0000, 0x0000, 0x7F00}, {0x8000, 0x8000, 0x8000, 0xFFFF}, 256, false, false, {}, {0xBF7F, 0x407F, 0x407F, 0xFFFF}},
    {"layer mask over opaque", 37, {0xFFFF, 0x0000, 0x0000, 0xFFFF}, {0x8000, 0xFF00, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x7FFF, 0xFEFF, 0xFFFE, 0xFFFF}},
    {"layer mask over clear takes its colour", 37, {0x1234, 0x5678, 0x9ABC, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0x1233, 0x5677, 0x9ABB, 0x0000}},
    {"luminance alpha on fresh layer", 38, {0xFFFF, 0xFFFF, 0xFFFF, 0x0000}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
    {"luminance alpha on fresh layer over clear", 38, {0xFFFF, 0xFFFF, 0xFFFF, 0x0000}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, false, {}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
    {"luminance alpha grey", 38, {0x3000, 0x6000, 0x9000, 0x0010}, {0x0000, 0x0000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x5FFF, 0x5FFF, 0xFFFE, 0xFFFF}},
    {"luminance alpha invert", 39, {0x3000, 0x6000, 0x9000, 0x0010}, {0x0000, 0x0000, 0xFFFF, 0xFFFF}, 256, false, false, {}, {0x0000, 0x0000, 0x5FFF, 0xFFFF}},
    {"mask alpha 0 leaves source", 0, {0xFFFF, 0x0000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, true, {0x0000, 0x0000, 0x0000, 0x0000}, {0xFFFE, 0x0000, 0x0000, 0xFFFF}},
    {"black mask alpha 1 removes source", 0, {0xFFFF, 0x0000, 0x0000, 0xFFFF}, {0x8000, 0x8000, 0x8000, 0xFFFF}, 256, false, true, {0x0000, 0x0000, 0x0000, 0x0001}, {0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF}},
    {"white mask scales by 0xFFFF/65536", 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, true, {0xFFFF, 0xFFFF, 0xFFFF, 0x0001}, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"grey mask", 0, {0xFFFF, 0xFFFF, 0xFFFF, 0x8000}, {0x0000, 0x0000, 0x0000, 0x0000}, 256, false, true, {0x3000, 0x6000, 0x9000, 0xFFFF}, {0xFFFE, 0xFFFE, 0xFFFE, 0x2FFF}},
    {"mask does not count for luminance alpha", 38, {0xFFFF, 0xFFFF, 0xFFFF, 0x0000}, {0x0000, 0x0000, 0x0000, 0xFFFF}, 256, false, true, {0x0000, 0x0000, 0x0000, 0xFFFF}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}},
};

// The result becomes part of a generated test name, which GoogleTest limits to letters, digits and
// underscores and requires to be unique. A kernel set added to the instantiation list therefore
// needs its own case here; "?" would not be accepted as a name.
const char* kernelName(plr::KernelChoice k) {
  switch (k) {
    case plr::KernelChoice::Reference: return "Reference";
    case plr::KernelChoice::Baseline: return "Baseline";
    case plr::KernelChoice::Avx2: return "Avx2";
    default: return "?";
  }
}

// Every case runs through CompositeLayer with each kernel set: the reference and the fast
// paths must all give the hand-checked values.
class CompositeCases : public EngineTest, public ::testing::WithParamInterface<plr::KernelChoice> {
 protected:
  // The base fixture is set up first, then the kernel set is forced. A skip here keeps the test
  // body from running, but TearDown still runs, so the forcing is ended on that path too.
  void SetUp() override {
    EngineTest::SetUp();
    if (!plr::forceKernels(GetParam())) GTEST_SKIP() << "kernel set not available here";
  }
  // The forced choice is set through a free function rather than held in the fixture, so it has to
  // be ended here or it would carry over into later tests. Count is none of the selectable sets.
  // This happens before the base class takes down its own state.
  void TearDown() override {
    plr::forceKernels(plr::KernelChoice::Count);
    EngineTest::TearDown();
  }
};

// Runs the whole table once per kernel set. The document only supplies the canvas size; source,
// destination and mask are plain buffers. The ASSERT ends the test at the first wrong channel, so
// rows after a failing one are not tried for that kernel set.
TEST_P(CompositeCases, EveryModeFamilyGivesTheWorkedValues) {
  // 13 x 2 pixels: whole vector groups and short tails in every row.
  makeDocument(13, 2);
  const size_t n = 13 * 2;
  for (const PixelCase& c : kPixelCases) {
    // The mode number is added because many rows share the name "colour mode"; mode 17 and 18 rows
    // also repeat the number, so those have to be told apart by their values.
    SCOPED_TRACE(std::string(c.what) + " (mode " + std::to_string(c.mode) + ")");
    // Allocated anew for each row because the compositor writes into dst; a reused buffer would
    // feed one row's result into the next.
    std::vector<uint16_t> src(n * 4), dst(n * 4), mask(n * 4);
    // All 26 pixels are identical, so the grouped pixels and the row tails must agree. The pixel
    // index in a failure message tells which part went wrong: 12 is the last pixel of the first
    // row, 13 the first of the second.
    for (size_t i = 0; i < n; ++i) {
      // 8 bytes are the four 16-bit channels of one pixel.
      std::memcpy(&src[i * 4], c.src, 8);
      std::memcpy(&dst[i * 4], c.dst, 8);
      std::memcpy(&mask[i * 4], c.mask, 8);
    }
    // Mask pointer and mask mode are switched together: a buffer with mode 37, the index the layer
    // mask rows use, or null with 0.
    plr::CompositeLayer(src.data(), 0, 0, 13, 2, c.hasMask ? mask.data() : nullptr, dst.data(),
                        c.mode, c.hasMask ? 37 : 0, c.opacity, c.preserve ? 1 : 0);
    for (size_t i = 0; i < n; ++i)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_EQ(dst[i * 4 + ch], c.expect[ch]) << "pixel " << i << " channel " << ch;
  }
}

// Creates one test per kernel set, so an unavailable set shows up as skipped without hiding the
// results of the others.
INSTANTIATE_TEST_SUITE_P(Kernels, CompositeCases,
                         ::testing::Values(plr::KernelChoice::Reference, plr::KernelChoice::Baseline,
                                           plr::KernelChoice::Avx2),
                         [](const auto& info) { return std::string(kernelName(info.param)); });

// Colour formulas on their own, where they change branch or hit their limits.
TEST(BlendFormulas, ColourModesAtTheirEdges) {
  // Each row calls one formula for one channel, without alpha or the final blend. That is why
  // limits appear here as 0xFFFF while the pixel table shows 0xFFFE for the same case. Exclusion
  // of two full channels shows the truncation inside a formula: 0x1FFFE - 2 x 0xFFFE = 2.
  struct Row {
    int mode;
    uint32_t s, b, expect;
  } rows[] = {
      {11, 0xFFFE, 0x8000, 0xFFFF},  // Dodge: the quotient is limited
      {11, 0xFFFF, 0, 0xFFFF},
      {12, 1, 0, 0},  // Burn: a quotient above 0xFFFF gives 0
      {12, 0, 0xFFFF, 0},
      {12, 0x8000, 0xC000, 0x8001},  // 0xFFFF - 0x3FFF0000 div 0x8000
      {13, 0xFFFF, 5, 0xFFFF},
      {14, 0xFFFF, 0xFFFE, 0xFFFF},  // Glow
      {10, 0, 0xFFFF, 0xFFFE},       // Soft Light: q - p = 0xFFFF
      {10, 0, 0, 0},
      {6, 0xFFFF, 0xFFFF, 0},  // Negation
      {6, 0x8000, 0x7FFF, 0xFFFF},
      {7, 0xFFFF, 0xFFFF, 2},  // Exclusion
      {16, 0x8000, 0x7FFF, 0},
      {16, 0x8000, 0x8000, 1},
  };
  // The row's mode indexes the table directly, with no range check, and the entry must have a
  // colour function. Only modes 1 to 19 may be listed, as the family test below establishes.
  for (const Row& r : rows) {
    SCOPED_TRACE(plr::kBlendModeNames[r.mode]);
    EXPECT_EQ(plr::kBlendModeTable[r.mode].colour(r.s, r.b, 0), r.expect);
  }
  // Texturize works on the source's grey only.
  EXPECT_EQ(plr::blendref::texturize(0, 0x1234, 0x7FFF), 0x1234u);
  // Grey 0 is the darkest case and lowers the base by 0x7FFF, leaving 0x1001. The call above uses
  // grey 0x7FFF, the neutral point where the base comes back unchanged.
  EXPECT_EQ(plr::blendref::texturize(0, 0x9000, 0), 0x9000u - 0x7FFF);
  // 0x7000 - 0x7FFF is below zero and must stop at 0; in unsigned arithmetic it would otherwise
  // wrap to a huge value.
  EXPECT_EQ(plr::blendref::texturize(0, 0x7000, 0), 0u);
  // 32767 x 1.75 = 57342.25, truncated to 57342, so the result is 61440 - 57342 = 4098 (0x1002).
  // The mode 18 row of the pixel table shows 0x1001 for this input, one lower after the final
  // blend.
  EXPECT_EQ(plr::blendref::texturize2(0, 0xF000, 0), 0xF000u - 57342);  // trunc(0x7FFF x 1.75)
}

// Fixes the layout that callers of the table depend on: index 0 is Plain, 1 to 19 are Colour and
// the rest Coverage. A mode inserted in the middle would shift the boundaries and fail here.
TEST(BlendFormulas, TableFamiliesFollowTheIndex) {
  for (int m = 0; m < plr::kBlendModeCount; ++m) {
    const plr::BlendModeEntry& e = plr::kBlendModeTable[m];
    const plr::ModeFamily want = m == 0    ? plr::ModeFamily::Plain
                                 : m < 20 ? plr::ModeFamily::Colour
                                          : plr::ModeFamily::Coverage;
    EXPECT_EQ(int(e.family), int(want)) << plr::kBlendModeNames[m];
    // Checked in both directions: a Colour entry must have the function, and other entries must
    // not. The same holds for coverage below, so the family alone tells which pointer may be
    // called.
    EXPECT_EQ(e.colour != nullptr, want == plr::ModeFamily::Colour) << plr::kBlendModeNames[m];
    EXPECT_EQ(e.coverage != nullptr, want == plr::ModeFamily::Coverage) << plr::kBlendModeNames[m];
  }
  // Anything outside the table falls back to 0 rather than to the nearest end: 40 gives 0, not 39.
  EXPECT_EQ(plr::normalizedBlendIndex(40), 0);
  EXPECT_EQ(plr::normalizedBlendIndex(-1), 0);
  EXPECT_EQ(plr::normalizedBlendIndex(39), 39);
}

// Opacity outside 0..256 is limited, never wrapped.
TEST_F(EngineTest, OpacityIsLimitedToItsRange) {
  makeDocument(4, 1);
  // An alpha below full leaves room for an unlimited opacity to show: 0xC000 x 300 >> 8 would be
  // 0xE100, more coverage than the source has.
  const uint16_t s[4] = {0xFFFF, 0x4000, 0x1234, 0xC000};
  // Builds new buffers on each call, so two runs differ only in opacity and their results can be
  // compared directly. The destination starts at 0x8000 in all channels, alpha included.
  auto run = [&](int32_t opacity) {
    std::vector<uint16_t> src(16), dst(16, 0x8000);
    for (int i = 0; i < 4; ++i) std::memcpy(&src[i * 4], s, 8);
    plr::CompositeLayer(src.data(), 0, 0, 4, 1, nullptr, dst.data(), 0, 0, opacity, 0);
    return dst;
  };
  // Reduced to eight bits, 300 would become 44 and paint faintly; limited, it must equal full
  // strength.
  EXPECT_EQ(run(300), run(256));
  EXPECT_EQ(run(70000), run(256));
  EXPECT_EQ(run(-5), run(0));
  // Guards the comparisons above against passing because opacity is ignored. The last step below
  // full must still matter: 0xC000 x 255 >> 8 = 0xBF40 instead of 0xC000.
  EXPECT_NE(run(255), run(256));
}

// Bad calls must return without writing, so one snapshot taken at the start serves for all of
// them. The calls cover a null source, a null destination, a negative width, a rectangle past the
// canvas and, at the end, no document at all.
TEST_F(EngineTest, CompositeLayerRefusesBadArguments) {
  makeDocument(4, 2);
  std::vector<uint16_t> src(32, 0xFFFF), dst(32, 0x1234);
  const std::vector<uint16_t> before = dst;
  plr::CompositeLayer(nullptr, 0, 0, 4, 2, nullptr, dst.data(), 0, 0, 256, 0);
  plr::CompositeLayer(src.data(), 0, 0, 4, 2, nullptr, nullptr, 0, 0, 256, 0);
  plr::CompositeLayer(src.data(), 0, 0, -4, 2, nullptr, dst.data(), 0, 0, 256, 0);
  // x = 4 is the first column past a canvas 4 pixels wide, so nothing of the rectangle remains.
  plr::CompositeLayer(src.data(), 4, 0, 4, 2, nullptr, dst.data(), 0, 0, 256, 0);  // off the canvas
  EXPECT_EQ(dst, before);
  // A rectangle larger than the canvas is cut to it.
  std::vector<uint16_t> big(4 * 10 * 4, 0x1234);
  // The destination buffer has room for rows of 10 pixels. Pixel 4 staying untouched also shows
  // that its rows keep the width passed in: with rows of the cut width 4, that pixel would be the
  // start of the second row and would be painted.
  plr::CompositeLayer(src.data(), 0, 0, 10, 2, nullptr, big.data(), 0, 0, 256, 0);
  EXPECT_EQ(big[0], 0xFFFE);
  EXPECT_EQ(big[4 * 4], 0x1234);  // x = 4 lies outside the canvas
  // Without an image there is no canvas to cut the rectangle to, so even arguments that were
  // otherwise valid must do nothing.
  PLR_DeleteImage();
  plr::CompositeLayer(src.data(), 0, 0, 4, 2, nullptr, dst.data(), 0, 0, 256, 0);
  EXPECT_EQ(dst, before);
}

// ---- merges --------------------------------------------------------------------------

class MergeTest : public EngineTest {
 protected:
  // The 6 x 4 canvas is assumed by the helpers and by the loops below: 24 pixels, 96 channel
  // values. Layer 1 exists from here on; the tests create the others.
  void SetUp() override { makeDocument(6, 4); }
  // Loops over the fixed canvas size, so the slot must already hold a layer of 6 x 4 pixels.
  void fill(int slot, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) setPx(slot, x, y, r, g, b, a);
  }
  // Creates the pixels first and sets the options second; the mask test below shows that the
  // reverse order leaves the slot outside the layers in use. A failed ASSERT leaves only this
  // helper, not the calling test.
  void layer(int slot, const char* mode, int percent = 100, int visible = 1) {
    ASSERT_EQ(PLR_CreateLayer(slot, 6, 4), 1);
    PLR_SetLayerOptions(slot, visible, 0, percent, mode);
  }
  // Returns a copy, so a snapshot stays valid while merges change the layer. The slot must hold
  // pixels.
  static std::vector<uint16_t> pixelsOf(int slot) {
    const plr::LayerRecord& r = doc().slots[slot];
    return std::vector<uint16_t>(r.pixels, r.pixels + size_t(r.width) * r.height * 4);
  }
};

TEST_F(MergeTest, MergeLayerUsesTheSourceModeAndOpacity) {
  fill(1, 0x8000, 0x8000, 0x8000, 0xFFFF);
  layer(2, "Multiply", 50);
  fill(2, 0x8000, 0xFFFF, 0, 0xFFFF);
  // Source slot first, target second; the result is written into the target's pixels.
  PLR_MergeLayer(2, 1);
  // a = (0xFFFF x 128) >> 8 = 0x7FFF; R = (s x b) >> 16
  const uint16_t* p = px(1, 3, 2);
  // The product 0x4000 gets a share of 0x7FFF and the old 0x8000 a share of 0x8000, which lands
  // just under the middle. Green's product is 0x7FFF, so it hardly moves; blue's is 0, which
  // leaves half of the old value.
  EXPECT_EQ(p[0], 0x5FFF);
  EXPECT_EQ(p[1], 0x7FFF);
  EXPECT_EQ(p[2], 0x4000);
  EXPECT_EQ(p[3], 0xFFFF);
  // 50 percent is stored as 128, the compositor's 1/256 scale.
  EXPECT_EQ(doc().slots[2].opacity, 128);  // the source keeps its opacity
  EXPECT_EQ(px(2, 0, 0)[0], 0x8000);       // and its pixels
}

// First proves that a mask in slot 3 is applied, then breaks one condition at a time and expects
// the same merge to run unmasked. Without the first half, the variants would also pass if masks
// were never used.
TEST_F(MergeTest, LayerMaskIsTheVisibleMaskLayerAboveWithinTheLayersInUse) {
  fill(1, 0, 0, 0, 0xFFFF);
  layer(2, "Normal");
  fill(2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  layer(3, "Layer Mask");
  fill(3, 0, 0, 0, 0xFFFF);     // black: removes the source
  // Has to follow the fill, which would overwrite it. Pixel (0, 0) is the unmasked control beside
  // the masked pixel (1, 0).
  setPx(3, 0, 0, 0, 0, 0, 0);   // fully transparent mask pixel: no masking there
  // Taken before the first merge because the merge writes into layer 1; the variants below start
  // again from this copy.
  const std::vector<uint16_t> base = pixelsOf(1);

  PLR_MergeLayer(2, 1);
  EXPECT_EQ(px(1, 0, 0)[0], 0xFFFE);  // unmasked
  EXPECT_EQ(px(1, 1, 0)[0], 0);       // masked away: black drifts nowhere

  struct Variant {
    const char* what;
    int visible;
    const char* mode;
    bool createAfterOptions;  // the mask slot lies past the layers in use
  } variants[] = {
      {"hidden mask layer", 0, "Layer Mask", false},
      {"mask slot uses another mode", 1, "Normal", false},
      {"mask past the layers in use", 1, "Layer Mask", true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    // Restores the target, otherwise white left by an earlier variant would make the next one pass
    // by itself. The size is doubled because memcpy counts bytes and the elements have 16 bits.
    std::memcpy(doc().slots[1].pixels, base.data(), base.size() * 2);
    // Empties the slot so that the mask layer of the previous round cannot influence this one.
    PLR_DeleteLayer(3);
    if (v.createAfterOptions) {
      // Options set while slot 3 is still empty do not count it as in use. Creating its pixels
      // afterwards gives a visible layer with the right mode that the merge must still ignore.
      PLR_SetLayerOptions(3, v.visible, 0, 100, v.mode);  // layers in use becomes 2
      // Confirms the state this variant depends on; with 3 layers in use it would test an ordinary
      // mask.
      ASSERT_EQ(doc().layersInUse, 2);
      ASSERT_EQ(PLR_CreateLayer(3, 6, 4), 1);
    } else {
      layer(3, v.mode, 100, v.visible);
    }
    fill(3, 0, 0, 0, 0xFFFF);
    PLR_MergeLayer(2, 1);
    // The mask is opaque black everywhere, so if it were wrongly applied this pixel would be 0, as
    // in the first merge.
    EXPECT_EQ(px(1, 1, 0)[0], 0xFFFE);  // not masked
  }
}

TEST_F(MergeTest, MergeLayerIntoFlattensOntoTheCallersBuffer) {
  layer(2, "Screen");
  fill(2, 0x8000, 0x8000, 0x8000, 0xFFFF);
  // The caller's buffer must have the canvas size, four 16-bit values per pixel. The loop below
  // sets only red and alpha, which gives red a different Screen result from green and blue.
  std::vector<uint16_t> flat(6 * 4 * 4, 0);  // cleared to (0, 0, 0, 0)
  for (size_t i = 0; i < 24; ++i) flat[i * 4] = 0x4000, flat[i * 4 + 3] = 0xFFFF;
  PLR_MergeLayerInto(2, flat.data());
  // Screen: 0xFFFF - ((0x7FFF x 0xBFFF) >> 16) = 0xA001 for red, 0x8001 for the others
  EXPECT_EQ(flat[0], 0xA000);
  // One below the formula's 0x8001, because the final blend truncates at full opacity as well.
  EXPECT_EQ(flat[1], 0x8000);
  EXPECT_EQ(flat[3], 0xFFFF);
  PLR_MergeLayerInto(2, nullptr);
  // Neither the null buffer nor the empty slot may change anything; a second Screen pass would
  // have raised red above 0xA000.
  PLR_MergeLayerInto(9, flat.data());  // empty slot
  EXPECT_EQ(flat[0], 0xA000);
}

// The target layer is set to 50 percent to show that its own opacity does not weaken the merge:
// the paint arrives at full strength and the 128 stays stored for later compositing.
TEST_F(MergeTest, MergePaintLayerClearsItAndKeepsTheTargetOpacity) {
  layer(2, "Normal", 50);
  fill(2, 0, 0, 0, 0xFFFF);
  PLR_CreatePaintLayer(100, "Normal");
  plr::LayerRecord& paint = doc().paintLayer;
  // Stops the test before the loop writes through the pointer. The loop sets only red and alpha,
  // so the result also relies on green starting at 0.
  ASSERT_NE(paint.pixels, nullptr);
  for (size_t i = 0; i < 24; ++i) {
    paint.pixels[i * 4] = 0xFFFF;
    paint.pixels[i * 4 + 3] = 0xFFFF;
  }
  PLR_MergePaintLayer(2);
  // The last pixel of the canvas, so a merge that ends early is noticed. Had the target's 50
  // percent been applied, red would be only about half.
  EXPECT_EQ(px(2, 5, 3)[0], 0xFFFE);
  EXPECT_EQ(px(2, 5, 3)[1], 0);
  EXPECT_EQ(doc().slots[2].opacity, 128);
  // Alpha must be cleared along with the colour, so that another merge cannot put the same paint
  // down twice.
  for (size_t i = 0; i < 24 * 4; ++i) ASSERT_EQ(paint.pixels[i], 0) << i;
}

// Calls each merge with slots out of range, empty or of the wrong size. Layers 1 and 2 are the
// valid partners in these calls, so any merge that wrongly goes ahead would show in their
// snapshots or touch memory it should not.
TEST_F(MergeTest, MergesSkipMissingOrMisfitLayers) {
  layer(2, "Normal");
  fill(2, 0xFFFF, 0, 0, 0xFFFF);
  // 3 x 3 pixels is less memory than the canvas needs, so using this layer as source or target
  // would run past its end.
  ASSERT_EQ(PLR_CreateLayer(4, 3, 3), 1);  // not the canvas size
  PLR_SetLayerOptions(4, 1, 0, 100, "Normal");
  const std::vector<uint16_t> one = pixelsOf(1), two = pixelsOf(2);
  PLR_MergeLayer(-1, 1);
  PLR_MergeLayer(2, 64);
  PLR_MergeLayer(7, 1);  // empty source
  PLR_MergeLayer(2, 7);  // empty target
  PLR_MergeLayer(4, 1);
  PLR_MergeLayer(2, 4);
  // Tried before the paint layer is created; after that, the paint layer is valid and only the
  // target slot is wrong.
  PLR_MergePaintLayer(2);  // no paint layer
  PLR_CreatePaintLayer(100, "Normal");
  PLR_MergePaintLayer(7);
  PLR_MergePaintLayer(-3);
  EXPECT_EQ(pixelsOf(1), one);
  EXPECT_EQ(pixelsOf(2), two);
  // With the image gone, the merges have neither slots nor a canvas to work on. There is nothing
  // left to compare, so these calls only have to return.
  PLR_DeleteImage();
  PLR_MergeLayer(2, 1);
  PLR_MergeLayerInto(2, nullptr);
  PLR_MergePaintLayer(1);
}

TEST_F(MergeTest, SelfMergeReadsEachPixelBeforeWritingIt) {
  layer(2, "Normal");
  fill(2, 0x8000, 0x4000, 0x2000, 0x8000);
  PLR_MergeLayer(2, 2);
  // Source and destination are the same pixels; each is read before it is written.
  const std::vector<uint16_t> got = pixelsOf(2);
  uint16_t want[4] = {0x8000, 0x4000, 0x2000, 0x8000};
  // The reference gets the same array as source and destination, which repeats the aliasing of the
  // merge on a single pixel. Mode 0, opacity 256 and no preserve match the options of layer 2.
  plr::compositePixelRef(want, nullptr, want, 0, 256, false);
  // All pixels started equal, so one that was read after its neighbour's write, or blended twice,
  // would differ from the single reference result.
  for (size_t i = 0; i < 24; ++i)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(got[i * 4 + c], want[c]);
}

TEST_F(MergeTest, RGBA32ImagesAreWidenedIntoTheCurrentLayer) {
  fill(1, 0, 0, 0, 0xFFFF);
  // Blue stays 0 throughout, so it shows that nothing leaks between channels. Bytes are widened by
  // a shift: 255 becomes 0xFF00, not 0xFFFF, and 128 becomes 0x8000.
  std::vector<uint8_t> img(6 * 4 * 4, 0);
  for (size_t i = 0; i < 24; ++i) {
    img[i * 4] = 255;
    img[i * 4 + 1] = 128;
    img[i * 4 + 3] = 255;
  }
  ASSERT_TRUE(plr::MergeRGBA32IntoLayer(img.data(), 0, 0, 254, 0));
  // sA = 0xFF00, a = (0xFF00 x 254) >> 8 = 0xFD02
  const uint16_t* p = px(1, 2, 1);
  // 0xFF00 x 0xFD02 >> 16 = 0xFC04, and for green 0x8000 x 0xFD02 >> 16 = 0x7E81. The layer was
  // black, so it adds nothing to either.
  EXPECT_EQ(p[0], 0xFC04);
  EXPECT_EQ(p[1], 0x7E81);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 0xFFFF);
  // Preserve keeps the layer's alpha, also where it was clear.
  fill(1, 0, 0, 0, 0);
  ASSERT_TRUE(plr::MergeRGBA32IntoLayer(img.data(), 0, 0, 255, 1));
  EXPECT_EQ(px(1, 0, 0)[3], 0);
  // Colour is written even though the pixel stays fully transparent. A lower bound is enough here,
  // since the exact arithmetic is checked above.
  EXPECT_GT(px(1, 0, 0)[0], 0xF000);
  EXPECT_FALSE(plr::MergeRGBA32IntoLayer(nullptr, 0, 0, 255, 0));
  // Takes away the layer that received the earlier merges; a valid image without a target must be
  // reported as false.
  PLR_DeleteLayer(1);
  EXPECT_FALSE(plr::MergeRGBA32IntoLayer(img.data(), 0, 0, 255, 0));
}

}  // namespace
