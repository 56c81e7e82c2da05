// The executable of the CLIPBOARD owner program, built with the library and carried in it
// (internal to platform/display). False when this build carries none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pf {
bool clipOwnerImage(const uint8_t*& bytes, size_t& size);
}
