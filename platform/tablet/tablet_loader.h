// Binds the tablet backend at first use. The library is named by the setting TABLET_BACKEND
// (a path or a file name); the default is our X Input 2 backend, looked for beside the
// library holding the engine first, then on the loader's search path.
#pragma once

#include "platform/tablet/tablet_backend.h"

namespace pf {

constexpr const char* kDefaultTabletBackend = "libcorvane-tablet-xi2.so";

// The bound backend, or null when it cannot be loaded now (the next call tries again).
const CorvaneTabletBackend* tabletBackend();
// Forgets the binding so the next call loads anew (tests switch backends through this).
void unbindTabletBackend();

}  // namespace pf
