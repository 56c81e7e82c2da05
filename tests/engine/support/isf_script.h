// Small "ISF2" effect scripts for the engine tests: version 300 (a wrap byte of 1 per record),
// one slot buffer, the subtractive generator; each record is {effect, word 3, word 4, ...},
// stored with only the words given.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane_test {

inline void put32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

inline std::vector<uint8_t> isfScript(int32_t w, int32_t h, const std::vector<std::vector<int32_t>>& records) {
  std::vector<uint8_t> b;
  put32(b, 100);
  b.insert(b.end(), {'I', 'S', 'F', '2'});
  put32(b, 300);
  put32(b, int32_t(records.size()));
  put32(b, w);
  put32(b, h);
  b.resize(92, 0);
  put32(b, 1);  // slot buffers
  put32(b, 1);  // subtractive generator
  for (size_t i = 0; i < records.size(); ++i) b.push_back(1);
  for (const auto& r : records) {
    put32(b, int32_t(12 + 4 * (r.size() - 1)));
    put32(b, r[0]);
    put32(b, 0);
    for (size_t i = 1; i < r.size(); ++i) put32(b, r[i]);
  }
  return b;
}

}  // namespace corvane_test
