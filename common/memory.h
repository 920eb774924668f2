// The layer's own heap memory: every block the layer takes for its tables
// comes from here, as the programs' blocks come from dos::allocate, so that
// the allocate fault of the fault build reaches each of them.
#pragma once

#include <cstddef>

namespace dos::layer {

// count elements of size bytes, all zero; null when memory runs out.
void *allocate_zeroed(std::size_t count, std::size_t size);
// block (null for none) moved to size bytes; null when memory runs out, and
// block is then as it was. Freed with dos::release.
void *reallocate(void *block, std::size_t size);

} // namespace dos::layer
