// The single-effect calling order of the effect library, used to turn brush shapes and
// image brushes. Pixels go across as they are: the rotation moves whole pixels.
#include "paint/rotate_effect.h"

#include "effects/qiv.h"

namespace plr {

bool runRotateEffect(uint8_t* pixels, int32_t width, int32_t height, int32_t angle) noexcept {
  if (!pixels) return false;
  bool ok = false;
  if (QIV_Initialize()) {
    // Record 0, with wrapping; Finish also follows a refused record.
    if (QIV_AddEffect(kRotateEffect, 1)) {
      QIV_SetEffectValue(0, kRotateAngleWord, angle);
      QIV_SetEffectValue(0, kRotateScaleWord, 100);
      ok = QIV_ExecuteScriptOnImage(pixels, width, height) != 0;
    }
    QIV_Finish();
  }
  return ok;
}

}  // namespace plr
