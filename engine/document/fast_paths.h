// The engine's fast-path switch is the platform layer's (see platform/fast_paths.h).
#pragma once

#include "platform/host/fast_paths.h"

namespace plr {

using pf::fastPathsEnabled;
using pf::setFastPathsEnabled;

}  // namespace plr
