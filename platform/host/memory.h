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

// count elements from allocBytes, freed with their owner on every way out; p is null when
// none could be had.
template <class T>
class Block {
 public:
  explicit Block(size_t count) : p(static_cast<T*>(allocBytes((count ? count : 1) * sizeof(T)))) {}
  ~Block() { freeBytes(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  T* get() const { return p; }
  T& operator[](size_t i) const { return p[i]; }
  explicit operator bool() const { return p != nullptr; }

  T* const p;
};

}  // namespace pf
