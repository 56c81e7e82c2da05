#include "imaging/work_buffers.h"

#include <cstdlib>
#include <initializer_list>

namespace plr {

void freeWorkBuffers(WorkBuffers& work) {
  for (WorkBuffer* b : {&work.src32, &work.dst32, &work.src24, &work.dst24}) {
    std::free(b->data);
    *b = WorkBuffer{};
  }
}

}  // namespace plr
