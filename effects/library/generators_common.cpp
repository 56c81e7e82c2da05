// Helpers shared by the generator families.
#include "library/generators_common.h"

#include "core/prim_state.h"
#include "core/random.h"

namespace qiv::gen {

Brush::Brush(const EffectContext& ctx) : layer(LayerSurface()), wrap(ctx.wrap) {}

int Rand64(int64_t n) { return RandomBelow(Sat(n)); }

int64_t ItemCount(int32_t word, int W, int H) {
  if (word <= 0) return 0;
  // INT64_C(16) comes first, so the whole product is computed in 64 bits; up to 4096 pixels, such
  // as 64 x 64, the 65536 decides.
  const int64_t limit = std::max<int64_t>(INT64_C(65536), INT64_C(16) * W * H);
  return std::min<int64_t>(word, limit);
}

}  // namespace qiv::gen
