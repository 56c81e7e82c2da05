// Effect script files ("ISF2"): limits the loaders enforce.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qiv {

constexpr int kMinHeaderBytes = 24;           // enough to hold the size fields
constexpr int kMaxHeaderBytes = 65536;        // larger headers are skipped up to this
constexpr int kMaxScriptSide = 32768;         // width and height of a script
// A script may ask for at most this much: its working buffers (width x height x 4 for each
// slot buffer plus the image and layer buffers), and separately the sum of its pictures.
constexpr size_t kDefaultScriptMemoryBudget = size_t{512} << 20;
// The budget in force (tests and the fuzzer lower it to keep their memory small).
size_t& ScriptMemoryBudget();

}  // namespace qiv
