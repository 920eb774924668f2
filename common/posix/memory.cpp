// The programs' dynamic memory, from the host's heap.
#include "common/dos.h"

#include <cstdlib>

namespace dos {

void *allocate(std::size_t size) {
  return std::malloc(size != 0 ? size : 1);
}

void release(void *block) {
  std::free(block);
}

} // namespace dos
