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

// Test switch: when true, scan_file reads every file byte by byte through
// read_display_line in 512-byte blocks and cleans and matches every line, as
// the fast paths must appear to do. Off in the programs.
extern bool byte_by_byte_only;

// Drops the control characters other than LF, CR, TAB and FF, in place.
void clean_line(char *line);
// Searches the open file and reports its hits; records full_path in the
// output list when it had any.
void scan_file(dos::Handle file, const char *full_path);

} // namespace findtxt
