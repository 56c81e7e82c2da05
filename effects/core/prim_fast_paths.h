// The effect library's fast-path switch is the platform layer's (see platform/fast_paths.h).
#pragma once

#include "platform/host/fast_paths.h"

namespace qiv {

inline bool PrimFastPaths() { return pf::fastPathsEnabled(); }
inline void SetPrimFastPaths(bool on) { pf::setFastPathsEnabled(on); }

}  // namespace qiv
