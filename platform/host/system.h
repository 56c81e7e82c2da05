// Host queries in place of the window system's: memory figures, system colours,
// a no-replace rename and the display-changed flag.
#pragma once

#include <cstdint>

namespace pf {

struct MemoryStatus {
  uint64_t totalPhys = 0, availPhys = 0;          // bytes
  uint64_t totalPageFile = 0, availPageFile = 0;  // physical plus swap
  uint64_t totalVirtual = 0, availVirtual = 0;    // this process's address space
};
MemoryStatus memoryStatus();

// Fixed classic colours, 0x00BBGGRR.
constexpr uint32_t kButtonFaceColor = 0x00C0C0C0u;
constexpr uint32_t kButtonTextColor = 0x00000000u;

// Renames (moves) from -> to, also onto another file system; fails when the target exists
// or the source is missing, and then changes nothing.
bool renameNoReplace(const char* from, const char* to);

// Display change: set when the X display's root window changes size (polled when a
// display is available) or when the machine resumed from suspend (the gap between the
// boot-time and monotonic clocks grew). Test-and-clear in one step.
bool takeDisplayChanged();
void markDisplayChanged();  // also for tests

}  // namespace pf
