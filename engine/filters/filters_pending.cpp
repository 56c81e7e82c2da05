// Placeholders until the native filters and the Lua host are built: both do nothing.
#include "filters/native_filters.h"
#include "pelorin.h"

namespace plr {
void PrepareNativeFilter(const char*, int, int, int, int, int, int, int, int, int, int, int, int,
                         int, int) {}
}  // namespace plr

extern "C" PLR_API void PLR_LuaFilterRun(const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, int32_t, int32_t) PLR_NOEXCEPT {}
