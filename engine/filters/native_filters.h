// The engine's own image filters, reached by name from the named-effects dispatcher.
#pragma once

namespace plr {

// Runs the native filter called name ("Anti Alias", "Adaptive Blur", "Line Art Cleaner",
// "Basic Threshold", "Adjust Lab", "Detail Blur", "Value Blur"; compared exactly) over the
// current layer and loads the result back through the selection mask and the texture (a
// locked layer keeps its alpha). Needs both 32-bit work buffers (else nothing happens):
// SrcBuffer32 is refreshed from the current layer and DstBuffer32 receives a copy of it
// before the name is looked at, so an unknown or null name changes the buffers but loads
// nothing. values are slider k x 1000 (0..1000 expected, any int safe); styles and flags
// are used by no filter. After "Line Art Cleaner" SrcBuffer32 holds its first phase. The
// dispatcher passes its own arguments unchanged.
void PrepareNativeFilter(const char* name, int value1, int value2, int value3, int value4,
                         int value5, int value6, int style1, int style2, int flag1, int flag2,
                         int flag3, int flag4, int flag5, int flag6);

}  // namespace plr
