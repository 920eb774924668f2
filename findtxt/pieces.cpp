// The pieces of a large file.
//
// Only a raw LF byte is a place to cut: after it the reader always starts a
// display line afresh (no carried fragment), whatever came before. A byte
// that only becomes an LF when bit 7 is cleared may be carried into the next
// display line at the column limit, so it is no such place.
#include "findtxt/pieces.h"

#include <cstring>

namespace findtxt {

unsigned pieces_for(long long size, int workers) {
  if (workers < 2 || size < split_size) return 1;
  // About two pieces for every worker, so that one slow piece holds up few.
  long long pieces = 2ll * workers;
  if (size / pieces < piece_size) pieces = size / piece_size;
  if (pieces > max_pieces) pieces = max_pieces;
  return pieces < 1 ? 1 : static_cast<unsigned>(pieces);
}

long long piece_start(dos::Handle file, long long size, unsigned piece, unsigned pieces) {
  if (piece == 0) return 0;
  const long long share = size / pieces * piece + size % pieces * piece / pieces;
  long long at = share - 1;
  if (!dos::seek_read(file, at)) return unreadable;
  char block[4096];
  for (;;) {
    const int count = dos::read_block(file, block, sizeof block);
    if (count <= 0) return count < 0 ? unreadable : no_start;
    const void *lf = std::memchr(block, '\n', static_cast<std::size_t>(count));
    if (lf != nullptr) return at + (static_cast<const char *>(lf) - block) + 1;
    at += count;
  }
}

} // namespace findtxt
