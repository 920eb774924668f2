// The sink: where the scan of a file reports. The scan emits events (the
// file's header, hits, context lines, the bounds of hit blocks, the file's
// end, its messages); the sink records each, unformatted, in a ring of bytes
// that belongs to one search. Only the writer (writer.h) turns records into
// standard output, pauses and output-list records, and it alone decides how
// a hit line looks.
#pragma once

#include "common/tuning.h"
#include <cstring>

namespace findtxt {

// Line numbers and occurrence counts: no file holds more lines than 64 bits
// count, so they never wrap.
using Count = unsigned long long;

enum class Record : unsigned char {
  header,      // the file's full path
  message,     // a line that is not counted ("CAN'T OPEN FILE", "CAN'T READ FILE")
  block_start, // the opening of a hit block
  context,     // a context line as it stands in its slot, with its line end
  // A hit: its line number in eight bytes, counted from a base the writer
  // knows (0 for a whole file, the lines before a piece for a piece), then
  // the line without its line end.
  hit,
  // A context line that was a hit itself earlier in the file, as a hit
  // record: it is shown as its hit line was, less the number.
  earlier_hit,
  block_end, // the closing of a hit block
  file_end,  // the end of a file's report: its occurrences in eight bytes
  wrap,      // nothing more up to the end of the ring
  // A file searched in pieces (pieces.h): its header is followed by split,
  // whose two bytes give the number of pieces; each piece's report, in the
  // ring of whoever searched it, holds hit records numbered within the piece
  // and ends with piece_end (its display lines and hits in eight bytes each,
  // then 1 after a read error).
  split,
  piece_end,
};
// A record: its kind, its length in two bytes (low first), then its text.
constexpr unsigned record_head = 3;

constexpr char read_error_message[] = "CAN'T READ FILE\n";

// sink_size is a power of two, so that positions may wrap at 2^32; large
// enough for the report of a piece of a file (pieces.h) with many hits, so
// that its worker need not wait for the writer to reach it.

struct Sink {
  char ring[sink_size];
  unsigned capacity = sink_size;   // a power of two; tests make it small
  unsigned written = 0;            // bytes emitted in all
  unsigned room_until = sink_size; // how far the producer may write
  // Called when the ring lacks room for needed more bytes: returns once
  // room_until has moved far enough. Set by whoever consumes the records.
  void (*make_room)(Sink &sink, unsigned needed) = nullptr;
  // When set, called after every eighth of the ring emitted, so that the
  // consumer can take records while more are emitted.
  void (*announce)(Sink &sink) = nullptr;
  unsigned announced = 0; // written when announce was last called
  void *consumer = nullptr;
  // Whether hits are numbered from the file's start (a whole file, not a
  // piece): then their lines are made at once, by the writer's rule
  // (format_hit_line), on the thread that searches.
  bool numbers_final = true;
};

// Eight bytes at a record's text. Records never leave the process, so a
// count is kept as the host holds it.
inline void put_count(char *at, Count value) {
  std::memcpy(at, &value, sizeof value);
}
inline Count count_at(const char *at) {
  Count value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void emit_header(Sink &sink, const char *full_path);
// A line that is not counted, with its line end.
void emit_message(Sink &sink, const char *text);
void emit_read_error(Sink &sink);
void emit_block_start(Sink &sink);
// A context line as it stands in its slot, with its line end.
void emit_context_line(Sink &sink, const char *line);
// The count characters of a hit line before its line end, and its number
// counted from the base of the report (0 in a whole file).
void emit_hit(Sink &sink, const char *line, int count, Count line_number);
// A context line that was the hit line line_number, as emit_hit.
void emit_earlier_hit(Sink &sink, const char *line, int count, Count line_number);
void emit_block_end(Sink &sink);
void emit_file_end(Sink &sink, Count occurrences);
void emit_split(Sink &sink, unsigned pieces);
void emit_piece_end(Sink &sink, Count lines, Count hits, bool read_error);

} // namespace findtxt
