// CORVANE_NO_FAST_PATHS=1 in the environment makes the drawing primitives, the compositor
// and the blurs take their scalar reference kernels, so a suspected fast-path fault can be
// checked against them.
#pragma once

namespace qiv {

// Read once per process.
bool PrimFastPaths();

// For tests: force the choice (true = fast paths on).
void SetPrimFastPaths(bool on);

}  // namespace qiv
