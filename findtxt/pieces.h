// One large file searched by several workers at once: cut into pieces that
// begin just after a line end, so that each piece's display lines are the
// file's own, whose reports the writer numbers and joins again.
#pragma once

#include "common/dos.h"
#include "common/tuning.h"

namespace findtxt {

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
