// Dispatch of one effect record by its effect number.
#pragma once

namespace qiv {

// Runs the record at `recordIndex` of the effect list over the working buffers.
// Records that are disabled or carry an unknown effect number do nothing.
void RunEffect(int recordIndex);

}  // namespace qiv
