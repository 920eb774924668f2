// The display-line reader: cuts the bytes of the searched file into display
// lines of at most 79 columns, each ending with LF.
#pragma once

#include "common/dos.h"

namespace findtxt {

constexpr int block_size = 512;
constexpr int carry_size = 82;
// A display line holds at most this many columns before its LF; a TAB takes
// tab_columns of them.
constexpr unsigned limit_columns = 79;
constexpr unsigned tab_columns = 8;

struct DisplayLineReader {
  dos::Handle file = dos::no_handle;
  char block[block_size];
  // Where the blocks are read, and how many bytes at a time: the block above
  // (tests may give a smaller capacity), or a larger buffer that the fast
  // path chooses between files.
  char *buffer = block;
  int capacity = block_size;
  unsigned blocks_read = 0; // so that the fast path knows a new block
  long long limit = -1;     // bytes of the file still to read, or negative: to its end
  // The last read brought fewer bytes than it asked for: from a regular
  // file, the file ends with the buffer's bytes.
  bool short_read = false;
  int read_position = 0;
  int unread_count = 0;
  char carry[carry_size] = {};
  bool carry_pending = false;
};

// Reads the next display line into slot (82 bytes): positive with a line, 0 at
// the end of the file, negative after a read error, which the caller reports.
int read_display_line(DisplayLineReader &reader, char *slot);
// Reads the file's first block when the reader holds no byte and no carry,
// so that the fast path may take the first lines too: as the read goes,
// positive, 0 at the end of the file or negative after a read error, which
// the caller reports; positive, reading nothing, otherwise.
int read_first_block(DisplayLineReader &reader);

} // namespace findtxt
