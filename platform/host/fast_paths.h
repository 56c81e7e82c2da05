// CORVANE_NO_FAST_PATHS=1 (any value but empty or "0") in the environment makes every
// operation take its scalar reference kernel, so a suspected fast-path fault can be
// checked against the reference. One switch serves the engine, the effect library and
// the imaging layer; each shared library reads the environment once.
#pragma once

#include <cstdlib>
#include <cstring>

namespace pf {

namespace detail {
inline int& fastPathState() {
  static int state = -1;  // -1 unread, 0 off, 1 on
  return state;
}
}  // namespace detail

inline bool fastPathsEnabled() {
  int& s = detail::fastPathState();
  if (s < 0) {
    const char* v = std::getenv("CORVANE_NO_FAST_PATHS");
    s = (v && *v && std::strcmp(v, "0") != 0) ? 0 : 1;
  }
  return s == 1;
}

// For tests: force the choice (true = fast paths on).
inline void setFastPathsEnabled(bool on) { detail::fastPathState() = on ? 1 : 0; }

}  // namespace pf
