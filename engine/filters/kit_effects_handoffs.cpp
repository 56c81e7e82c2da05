// The names handed to the native filters and to the Lua filter host, which load their
// own results: every argument passes unchanged.
#include "filters/named_effects.h"
#include "filters/native_filters.h"
#include "pelorin.h"

namespace plr {
namespace kit {

bool nativeFilter(const EffectArgs& a) {
  PrepareNativeFilter(a.name, a.val[0], a.val[1], a.val[2], a.val[3], a.val[4], a.val[5], a.style1, a.style2,
                      a.flag[0], a.flag[1], a.flag[2], a.flag[3], a.flag[4], a.flag[5]);
  return true;
}

bool luaFilter(const EffectArgs& a) {
  PLR_IPLUpdateSrcBuffer32();
  PLR_LuaFilterRun(a.ustring, a.val[0], a.val[1], a.val[2], a.val[3], a.val[4], a.val[5], a.style1, a.style2,
                   a.flag[0], a.flag[1], a.flag[2], a.flag[3], a.flag[4], a.flag[5]);
  return true;
}

}  // namespace kit
}  // namespace plr
