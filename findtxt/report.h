// The context window and the hit report of one file.
#pragma once

#include "common/dos.h"

namespace findtxt {

constexpr int ring_slots = 21;
constexpr int slot_size = 82;

struct ContextRing {
  char slots[ring_slots][slot_size];
};
extern ContextRing context_ring;

// Drops the control characters other than LF, CR, TAB and FF, in place.
void clean_line(char *line);
// Searches the open file and reports its hits; records full_path in the
// output list when it had any.
void scan_file(dos::Handle file, const char *full_path);

} // namespace findtxt
