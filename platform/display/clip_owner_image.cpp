// The owner program's executable, carried inside the library (see clip_owner_main.cxx).
#include "platform/display/clip_owner_image.h"

#ifdef CORVANE_CLIP_OWNER_BINARY
// Embeds the file named by CORVANE_CLIP_OWNER_BINARY in read-only data between two labels, from
// which clipOwnerImage derives its address and length without copying.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl corvane_clip_owner_start\n"
    ".hidden corvane_clip_owner_start\n"
    "corvane_clip_owner_start:\n"
    ".incbin \"" CORVANE_CLIP_OWNER_BINARY "\"\n"
    ".globl corvane_clip_owner_end\n"
    ".hidden corvane_clip_owner_end\n"
    "corvane_clip_owner_end:\n"
    ".popsection\n");
extern "C" const unsigned char corvane_clip_owner_start[];
extern "C" const unsigned char corvane_clip_owner_end[];
#endif

namespace pf {

bool clipOwnerImage(const uint8_t*& bytes, size_t& size) {
#ifdef CORVANE_CLIP_OWNER_BINARY
  bytes = corvane_clip_owner_start;
  // The end label follows the last embedded byte, so the difference is the exact length; an empty
  // file gives 0 and false.
  size = size_t(corvane_clip_owner_end - corvane_clip_owner_start);
  return size > 0;
#else
  bytes = nullptr;
  size = 0;
  return false;
#endif
}

}  // namespace pf
