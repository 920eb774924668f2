// The programs' dynamic memory, from the host's heap.
#include "common/dos.h"
#include "common/faults.h"

#include <cstdlib>

namespace dos {

void *allocate(std::size_t size) {
  if (layer::fails(layer::Operation::allocate)) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}

void release(void *block) {
  std::free(block);
}

} // namespace dos
