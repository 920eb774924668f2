// Dynamic memory from the host's heap: the programs' blocks and the layer's
// own, each taking counts as an allocate operation of the fault build.
#include "common/memory.h"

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

namespace layer {

void *allocate_zeroed(std::size_t count, std::size_t size) {
  if (fails(Operation::allocate)) return nullptr;
  return std::calloc(count != 0 ? count : 1, size != 0 ? size : 1);
}

void *reallocate(void *block, std::size_t size) {
  if (fails(Operation::allocate)) return nullptr;
  return std::realloc(block, size != 0 ? size : 1);
}

} // namespace layer
} // namespace dos
