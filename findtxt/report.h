// The context window and the hit report of one file.
#pragma once

#include "common/dos.h"

namespace findtxt {

struct Search;

constexpr int ring_slots = 21;
constexpr int slot_size = 82;

struct ContextRing {
  char slots[ring_slots][slot_size];
};

// Drops the control characters other than LF, CR, TAB and FF, in place.
void clean_line(char *line);
// Searches the open file and reports to the search's sink: its hits, its
// read error and its end (with the summary when it had hits).
void scan_file(Search &search, dos::Handle file);
// Searches length bytes (negative: to the end) of the open file from where
// it stands, which must be the start of a line, as a piece of the file
// (pieces.h); no context lines.
void scan_piece(Search &search, dos::Handle file, long long length);

} // namespace findtxt
