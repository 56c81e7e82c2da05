// Seeded randomness by position: a splitmix64 hash of (seed, x, y, draw index), so a seeded
// effect gives the same bytes whatever order its pixels are visited in. The index 0 form is
// the two-coordinate hash.
#pragma once

#include <cstdint>

namespace pf {

inline uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline uint64_t positionHash(uint64_t seed, int64_t a, int64_t b, uint64_t index = 0) {
  return mix64(mix64(seed ^ uint64_t(a) * 0xD6E8FEB86659FD93ull) ^ uint64_t(b) * 0xA0761D6478BD642Full ^
               index * 0xE7037ED1A0B428DBull);
}

}  // namespace pf
