// The fast path of the display-line reader: plain lines taken whole from a
// large block.
//
// A plain line is a run of bytes from 20h to 7Fh, TAB and CR that ends with LF
// and takes at most 79 columns before it (a TAB counts 8). The reader would
// store it unchanged as one display line, clean_line would leave it as it is,
// and no carry is involved; so, when no carry is pending, such a line can be
// taken straight from the block. Every other line goes through
// read_display_line byte by byte, as does a line the block does not hold
// whole.
#pragma once

namespace findtxt {

// The reader reads blocks this large on the fast path.
constexpr int large_block_size = 128 * 1024;

// Switches the reader between its own 512-byte block and the large block,
// and builds the literal prefilter for the pattern table. Called between
// files, while the reader holds no unread bytes.
void use_large_blocks(bool on);

struct PlainLine {
  const char *text; // in the reader's block; not zero-terminated
  int length;       // its LF included
  bool candidate;   // it passes the prefilter (always when that is not active)
};

// Takes the next display line when it is a plain line held whole in the large
// block; false, taking nothing, otherwise.
bool next_plain_line(PlainLine &line);
// Takes the plain lines that do not pass the prefilter, up to the first line
// that is not one; the number of lines taken. Only while the prefilter is
// active.
unsigned pass_plain_lines_without_candidates();

} // namespace findtxt
