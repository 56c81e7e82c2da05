/*
 * Caches an on/off switch, read from the environment at the first query unless the setter ran
 * earlier.
 */
#include "core/prim_fast_paths.h"

#include <cstdlib>
#include <cstring>

namespace qiv {
namespace {
int g_state = -1;  // -1 unread, 0 off, 1 on
}

bool PrimFastPaths() {
  if (g_state < 0) {
    const char* v = std::getenv("CORVANE_NO_FAST_PATHS");
    // Unset, empty or exactly "0" leaves it on.
    g_state = (v && *v && std::strcmp(v, "0") != 0) ? 0 : 1;
  }
  return g_state == 1;
}

void SetPrimFastPaths(bool on) { g_state = on ? 1 : 0; }

}  // namespace qiv
