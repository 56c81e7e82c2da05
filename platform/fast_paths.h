// CORVANE_NO_FAST_PATHS=1 in the environment makes the imaging layer take its scalar
// reference kernels, so a suspected fast-path fault can be checked against them.
#pragma once

namespace pf {

// Read once per process.
bool fastPathsEnabled();

// For tests: force the choice (true = fast paths on).
void setFastPathsEnabled(bool on);

}  // namespace pf
