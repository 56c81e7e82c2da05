// CORVANE_NO_FAST_PATHS=1 in the environment makes every operation take its scalar
// reference kernel, so a suspected fast-path fault can be checked against the reference.
#pragma once

namespace plr {

// Read once per process.
bool fastPathsEnabled();

// For tests: force the choice (true = fast paths on).
void setFastPathsEnabled(bool on);

}  // namespace plr
