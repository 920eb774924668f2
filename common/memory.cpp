// Dynamic memory from the host's heap: the programs' blocks and the layer's
// own, each taking counts as an allocate operation of the fault build.
#include "common/memory.h"

#include "common/dos.h"
#include "common/faults.h"

#include <atomic>
#include <cstdlib>

namespace dos {
namespace {

// Set by every allocation that fails, on whichever thread.
std::atomic<bool> ran_out{false};

void *noted(void *block) {
  if (block == nullptr) ran_out.store(true, std::memory_order_relaxed);
  return block;
}

} // namespace

bool memory_ran_out() {
  return ran_out.exchange(false, std::memory_order_relaxed);
}

void *allocate(std::size_t size) {
  if (layer::fails(layer::Operation::allocate)) return noted(nullptr);
  return noted(std::malloc(size != 0 ? size : 1));
}

void release(void *block) {
  std::free(block);
}

namespace layer {

void *allocate_zeroed(std::size_t count, std::size_t size) {
  if (fails(Operation::allocate)) return noted(nullptr);
  return noted(std::calloc(count != 0 ? count : 1, size != 0 ? size : 1));
}

void *reallocate(void *block, std::size_t size) {
  if (fails(Operation::allocate)) return noted(nullptr);
  return noted(std::realloc(block, size != 0 ? size : 1));
}

} // namespace layer
} // namespace dos
