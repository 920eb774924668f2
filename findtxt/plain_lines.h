// The fast path of the display-line reader: display lines taken straight
// from a large block.
//
// A plain byte is one from 20h to 7Fh, TAB or CR. Where the reader would take
// only plain bytes for a display line, the line is the block's bytes as they
// stand, and clean_line leaves it as it is; such a line is found from bit
// masks of the block instead of byte by byte. Every other display line, and
// one the block does not hold whole, goes through read_display_line.
#pragma once

#include "findtxt/byte_masks.h"

namespace findtxt {

struct Search;

// The large block of a search, its masks, and what was chosen for them.
struct FastPath {
  alignas(64) char large_block[large_block_size + tail_room];
  ByteMasks masks;
  unsigned masks_made_for = ~0u; // the reader's count of blocks read then
  // A prefilter probe holds an LF, which a cut display line has where the
  // block holds another byte: such lines are always candidates.
  bool lf_in_probes = false;
  bool use_bit_instructions = false; // the processor's bit counts (with AVX2)
  bool use_avx2 = false;
  bool every_byte_candidate = true; // no active prefilter
};

// Switches the reader between its own block and the large block, and builds
// the literal prefilter for the pattern table. Called between files, while
// the reader holds no unread bytes.
void use_large_blocks(Search &search, bool on);

// A display line of plain bytes: count characters of the block and an LF (the
// block's own, or one the reader puts where it cut a longer line).
struct PlainLine {
  const char *text; // in the reader's block
  int count;        // the characters before the LF
  bool candidate;   // it passes the prefilter (always when that is not active)
};

// Takes the next display line when it is made of plain bytes held in the
// large block; false, taking nothing, otherwise.
bool next_plain_line(Search &search, PlainLine &line);
// Takes the display lines up to the first that is not one of plain bytes
// ending with the block's own LF and failing the prefilter; the number of
// lines taken. Only while the prefilter is active.
unsigned pass_plain_lines_without_candidates(Search &search);
// Takes the rest of the file when it is all in the large block, from where
// the reader stands on, and holds neither an odd byte nor a candidate, so
// that no line of it passes the prefilter; false, taking nothing, otherwise.
// Only while the prefilter is active.
bool pass_rest_without_candidates(Search &search);

} // namespace findtxt
