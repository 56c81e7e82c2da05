// Small numeric helpers shared by the drawing primitives, the compositor and the blurs.
#pragma once

#include <cmath>
#include <cstdint>

namespace qiv {

static_assert((-3 >> 1) == -2, "arithmetic right shift expected");

// Truncation toward zero, saturated to the int range; NaN gives 0. Scripts can push
// any float computation out of range, and a plain cast would be undefined there.
inline int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

inline int64_t FloorToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return INT64_C(9000000000000000000);
  if (v <= -9.0e18) return -INT64_C(9000000000000000000);
  return static_cast<int64_t>(std::floor(v));
}

// Coordinate brought into 0 .. n-1 by adding or subtracting n as often as needed.
inline int WrapIndex(int64_t v, int n) {
  if (v >= 0 && v < n) return static_cast<int>(v);
  int64_t m = v % n;
  if (m < 0) m += n;
  return static_cast<int>(m);
}

inline int ClampIndex(int64_t v, int n) {
  if (v < 0) return 0;
  if (v >= n) return n - 1;
  return static_cast<int>(v);
}

}  // namespace qiv
