// Injected faults, for the tests' fault build only: the services layer asks
// before each operation whether it is to fail. Built without TXT_FAULTS the
// answer is a constant no, and the layer's code is what it would be without
// the question.
#pragma once

namespace dos::layer {

// The kinds of operation that can be made to fail, each counted on its own.
// TXT_FAULT names each kind as it is named here, but for remove, which it
// calls "delete" (a word C++ keeps for itself).
enum class Operation {
  read,     // a block read (read_block, or a text stream's read from the host)
  write,    // a write, flush, the final write of a close or the sync of a commit
  create,   // a new name: create_file, a restore, a temporary of a copy
  open,     // an open of an existing file
  rename,   // rename_file
  remove,   // delete_file
  allocate, // a block of memory: dos::allocate, or one of the layer's own
};

#ifdef TXT_FAULTS
// Counts the operation and tells whether it is the one to fail (TXT_FAULT).
bool fails(Operation operation);
#else
constexpr bool fails(Operation) {
  return false;
}
#endif

} // namespace dos::layer
