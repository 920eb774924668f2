// One large file searched by several workers at once: cut into pieces that
// begin just after a line end, so that each piece's display lines are the
// file's own, whose reports the writer numbers and joins again.
#pragma once

#include "common/dos.h"

namespace findtxt {

// Files from this size on are searched in pieces when there are several
// workers, and no context lines are shown.
constexpr long long split_size = 16ll << 20;
constexpr long long piece_size = 8ll << 20; // at the least
constexpr unsigned max_pieces = 64;

// How many pieces a file of size bytes is cut into for workers workers; 1
// when it is not cut.
unsigned pieces_for(long long size, int workers);
// Where piece piece of pieces of the open file of size bytes begins: just
// after the first LF at or after its share's first byte less one; no_start
// when no LF comes after that (the piece is empty, and the one before it
// goes on to the end), or unreadable after a read error. Moves the file's
// position.
constexpr long long no_start = -1, unreadable = -2;
long long piece_start(dos::Handle file, long long size, unsigned piece, unsigned pieces);

} // namespace findtxt
