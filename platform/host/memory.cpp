/*
 * Puts one shared countdown in front of malloc and calloc, so a test can make either fail.
 */
#include "platform/host/memory.h"

#include <cstdlib>

namespace pf {
namespace {
long g_allowed = -1;

bool mayAllocate() {
  if (g_allowed < 0) return true;
  if (g_allowed == 0) return false;
  --g_allowed;
  return true;
}
}  // namespace

void* allocBytes(size_t bytes) {
  if (!mayAllocate()) return nullptr;
  // Zero bytes becomes one, since malloc(0) may return null, which would look like a failure.
  return std::malloc(bytes ? bytes : 1);
}

void* allocZeroed(size_t bytes) {
  if (!mayAllocate()) return nullptr;
  return std::calloc(bytes ? bytes : 1, 1);
}

void freeBytes(void* p) { std::free(p); }

void failAllocationsAfter(long count) { g_allowed = count; }

}  // namespace pf
