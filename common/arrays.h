// Arrays of the layer's own memory that grow as they fill.
#pragma once

#include "common/memory.h"

#include <cstddef>

namespace dos::layer {

// Makes room for one more element in array, which holds count of capacity:
// twice the room and spare more when it is full. False when memory runs out
// (array is then as it was).
template <class T>
bool room_for_one(T *&array, int count, int &capacity, int spare) {
  if (count < capacity) return true;
  int grown_capacity = capacity * 2 + spare;
  auto *grown =
      static_cast<T *>(reallocate(array, sizeof(T) * static_cast<std::size_t>(grown_capacity)));
  if (grown == nullptr) return false;
  array = grown;
  capacity = grown_capacity;
  return true;
}

} // namespace dos::layer
