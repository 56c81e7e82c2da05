// The guard every guarded export runs inside: any failure the operation does not test
// for itself ends it, stores the export's fixed text as the last error, and the export
// returns its failure result. Nothing done before the failure is rolled back.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "document/document.h"

namespace plr {

template <class F>
auto guarded(const char* failText, F&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (...) {
    setLastError(failText);
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

}  // namespace plr
