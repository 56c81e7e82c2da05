// The default record of every effect number. Each row: effect, record bytes, then the
// defaults of words 3 onward in order (16777215 is white as 0x00BBGGRR).
#include <initializer_list>

#include "core/state.h"

namespace qiv {
namespace {

// Builds one row from a zeroed template, so words without a default stay 0. The byte count covers
// the three header words as well as the defaults: effect 1 has 16 defaults, and (3 + 16) x 4 = 76.
// Nothing here compares the two, so a changed list needs its byte count changed by hand.
EffectTemplate T(int effect, int bytes, std::initializer_list<int32_t> defaults) {
  EffectTemplate t{};
  t.effect = effect;
  t.bytes = bytes;
  t.words[kSlotSize] = bytes;
  t.words[kSlotEffect] = effect;
  t.words[kSlotDisabled] = 0;
  int slot = kSlotFirstParameter;
  // The list must fit in the words array, since slot is not checked against its end.
  for (int32_t v : defaults) t.words[slot++] = v;
  return t;
}

}  // namespace

// Rows must stay in effect order, because FindTemplate indexes by effect - 1 and does not look at
// the row's own number. The table is built on the first call and shared by later ones.
const std::array<EffectTemplate, kEffectCount>& BuiltInTemplates() {
  static const std::array<EffectTemplate, kEffectCount> table = {{
    T(1, 76, {0, 80, 40, 45, 1, 255, 255, 255, 255, 0, 0, 0, 0, 0, 50, 1}),
    T(2, 76, {0, 40, 40, 0, 1, 255, 255, 255, 255, 0, 0, 0, 0, 0, 50, 1}),
    T(3, 76, {0, 40, 20, 20, 1, 255, 255, 255, 255, 0, 0, 0, 0, 0, 50, 1}),
    T(4, 76, {0, 10, 4, 64, 128, 1, 255, 255, 255, 255, 0, 0, 0, 0, 50, 1}),
    T(5, 52, {0, 50, 255, 255, 255, 255, 0, 0, 0, 1}),
    T(6, 32, {120, 1, 1, 50, 1}),
    T(7, 20, {1, 0}),
    T(8, 16, {0}),
    T(9, 16, {100}),
    T(10, 24, {100, 100, 100}),
    T(11, 60, {0, 64, 64, 255, 255, 255, 255, 0, 0, 0, 0, 1}),
    T(12, 16, {0}),
    T(13, 40, {32, 32, 2, 2, 0, 0, 1}),
    T(14, 36, {32, 32, 16, 16, 1, 0}),
    T(15, 32, {255, 0, 0, 0, 0}),
    T(16, 28, {255, 32, 1, 0}),
    T(17, 20, {1, 1}),
    T(18, 20, {0, 0}),
    T(19, 24, {25, 0, 0}),
    T(20, 60, {0, 50, 40, 0, 255, 255, 255, 255, 0, 0, 0, 0}),
    T(21, 60, {0, 1, 1, 0, 255, 255, 255, 255, 0, 0, 0, 0}),
    T(22, 24, {16, 0, 0}),
    T(23, 36, {8, 45, 100, 0, 1, 0}),
    T(24, 56, {1, 1, 128, 128, 255, 255, 255, 255, 0, 0, 0}),
    T(25, 16, {1}),
    T(26, 16, {1}),
    T(27, 24, {128, 1, 1}),
    T(28, 24, {256, 256, 256}),
    T(29, 16, {0}),
    T(30, 24, {64, 192, 0}),
    T(31, 16, {100}),
    T(32, 24, {180, 100, 100}),
    T(33, 32, {255, 0, 0, 0, 0}),
    T(34, 16, {0}),
    T(35, 24, {1, 1, 0}),
    T(36, 16, {0}),
    T(37, 68, {0, 50, 128, 5, 1, 255, 255, 255, 255, 0, 0, 0, 0, 50}),
    T(38, 20, {0, 0}),
    T(39, 24, {0, 64, 2}),
    T(40, 56, {40, 255, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
    T(41, 20, {0, 0}),
    T(42, 56, {4, 4, 1, 0, 255, 0, 0, 0, 50, 1, 0}),
    T(43, 60, {0, 250, 1, 255, 255, 255, 255, 0, 0, 0, 0, 50}),
    T(44, 36, {0, 0, 0, 0, 0, 0}),
    T(45, 32, {120, 1, 1, 0, 1}),
    T(46, 20, {5, 90}),
    T(47, 56, {40, 255, 0, 0, 0, 16777215, 0, 1, 50, 1, 0}),
    T(48, 48, {128, 255, 255, 255, 255, 0, 0, 6, 0}),
    T(49, 28, {0, 0, 2, 0}),
    T(50, 32, {100, 0, 0, 1, 0}),
    T(51, 24, {0, 100, 1}),
    T(52, 16, {1}),
    T(53, 36, {1, 16777215, 255, 0, 0, 4}),
    T(54, 20, {0, 0}),
    T(55, 52, {0, 255, 255, 255, 255, 0, 0, 0, 0, 1}),
    T(56, 40, {0, 20, 0, 0, 0, 0, 0}),
    T(57, 24, {1, 50, 1}),
    T(58, 80, {0, 16, 4, 3, 0, 1, 255, 255, 255, 255, 0, 0, 0, 0, 50, 1, 50}),
    T(59, 68, {0, 80, 5, 1, 1, 255, 255, 255, 50, 1, 255, 0, 0, 0}),
  }};
  return table;
}

// Copies the built-in rows into the library state, which is where FindTemplate reads. It has to
// run before the first lookup, and a later run overwrites whatever the state's templates then
// hold.
void LoadEffectTemplates() { state().templates = BuiltInTemplates(); }

// The pointer leads into the library state, not into the constant table, so it sees the contents
// change when LoadEffectTemplates runs again.
const EffectTemplate* FindTemplate(int effect) {
  if (effect < kFirstEffect || effect > kLastEffect) return nullptr;
  return &state().templates[effect - 1];
}

}  // namespace qiv
