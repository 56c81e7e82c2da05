// Allocation used for every large engine store, so tests can make it fail on purpose.
#pragma once

#include <cstddef>

namespace pf {

// malloc / calloc that give null on failure (never throw).
void* allocBytes(size_t bytes);
void* allocZeroed(size_t bytes);
void freeBytes(void* p);

// Test hook: the next `count` allocations succeed, every one after fails; -1 turns it off.
void failAllocationsAfter(long count);

}  // namespace pf
