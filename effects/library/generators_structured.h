// Structured generators' kernels exposed for the tests. Internal to effects/library/.
#pragma once

#include "library/catalogue.h"

namespace qiv {

// Fibers' mesh: with cacheStamps the two brush stamps are built once and switched per cell,
// otherwise rebuilt for every cell as the plain form does; both give the same picture.
bool FibersMesh(EffectContext& ctx, bool cacheStamps);

}  // namespace qiv
