// The engine's own image filters, reached by name from the named-effects dispatcher.
#pragma once

namespace plr {

// Runs the native filter called name over the current layer (through the 32-bit work
// buffers) and loads the result back through the selection mask and the texture. The
// dispatcher passes its own arguments unchanged; an unknown name does nothing.
void PrepareNativeFilter(const char* name, int value1, int value2, int value3, int value4,
                         int value5, int value6, int style1, int style2, int flag1, int flag2,
                         int flag3, int flag4, int flag5, int flag6);

}  // namespace plr
