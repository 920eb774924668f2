// The fast path of the display-line reader: display lines taken straight
// from a large block.
//
// A plain byte is one from 20h to 7Fh, TAB or CR. Where the reader would take
// only plain bytes for a display line, the line is the block's bytes as they
// stand, and clean_line leaves it as it is; such a line is found from bit
// masks of the block instead of byte by byte. Every other display line, and
// one the block does not hold whole, goes through read_display_line.
#pragma once

namespace findtxt {

// The reader reads blocks this large on the fast path.
constexpr int large_block_size = 128 * 1024;

// Test switch: when true, the fast path keeps to what every x86-64 processor
// has (16-byte compares, bits counted by arithmetic), as it does on one
// without AVX2. Off in the programs; taken at the next use_large_blocks.
extern bool baseline_instructions_only;

// Switches the reader between its own 512-byte block and the large block,
// and builds the literal prefilter for the pattern table. Called between
// files, while the reader holds no unread bytes.
void use_large_blocks(bool on);

// A display line of plain bytes: count characters of the block and an LF (the
// block's own, or one the reader puts where it cut a longer line).
struct PlainLine {
  const char *text; // in the reader's block
  int count;        // the characters before the LF
  bool candidate;   // it passes the prefilter (always when that is not active)
};

// Takes the next display line when it is made of plain bytes held in the
// large block; false, taking nothing, otherwise.
bool next_plain_line(PlainLine &line);
// Takes the display lines up to the first that is not one of plain bytes
// ending with the block's own LF and failing the prefilter; the number of
// lines taken. Only while the prefilter is active.
unsigned pass_plain_lines_without_candidates();

} // namespace findtxt
