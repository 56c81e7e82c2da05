// libvips as a benchmark peer: started once, single-threaded, its operation cache off, so
// every row times the work itself as our single-threaded operations do.
#pragma once

#ifdef CORVANE_HAVE_VIPS
#include <vips/vips.h>

namespace corvane_bench {

inline bool vipsReady() {
  static const bool ready = [] {
    if (VIPS_INIT("corvane_bench")) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    return true;
  }();
  return ready;
}

}  // namespace corvane_bench
#endif
