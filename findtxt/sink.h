// The sink: where the scan of a file reports. The scan emits events (the
// file's header, hits, context lines, the ends of hit blocks, the file's end,
// its messages); the sink formats each into a record of a ring of bytes that
// belongs to one search. Only the writer (writer.h) turns records into
// standard output, pauses and output-list records.
#pragma once

#include "common/tuning.h"

namespace findtxt {

// Line numbers and occurrence counts: no file holds more lines than 64 bits
// count, so they never wrap.
using Count = unsigned long long;

enum class Record : unsigned char {
  line,      // a counted output line
  block_end, // the closing separator line of a hit block, counted
  message,   // a line that is not counted ("CAN'T OPEN FILE", "CAN'T READ FILE")
  file_end,  // the end of a file's report; its one byte is 1 when the file had hits
  wrap,      // nothing more up to the end of the ring
  // A file searched in pieces (pieces.h): its header is followed by split,
  // whose two bytes give the number of pieces; each piece's report, in the
  // ring of whoever searched it, holds piece_hit records (the line number
  // within the piece in eight bytes, then the line) and ends with piece_end
  // (its display lines and hits in eight bytes each, then 1 after a read
  // error). The writer numbers and cuts the hit lines.
  split,
  piece_hit,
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
};

// The characters of a hit line of count characters (before its LF) that
// remain after the long-line cut, which keeps "[n] " and the line within 80
// columns.
int cut_length(int count, Count line_number);
// The hit line as written: "[line_number] ", the line's first
// cut_length(count, line_number) characters and a line end, at text (room
// for hit_line_size bytes); its length.
constexpr int hit_line_size = 24 + 82;
int format_hit(char *text, const char *line, int count, Count line_number);
// "number of occurrences: n" and a line end at text (room for 48 bytes); its
// length.
int format_summary(char *text, Count occurrences);

// Eight bytes at a record's text, low first.
void put_count(char *at, Count value);
Count count_at(const char *at);

void emit_header(Sink &sink, const char *full_path);
// A line that is not counted, with its line end.
void emit_message(Sink &sink, const char *text);
void emit_read_error(Sink &sink);
void emit_block_start(Sink &sink);
// A context line as it stands in its slot, with its line end.
void emit_context_line(Sink &sink, const char *line);
// "[line_number] " and the line's first cut_length(count, line_number)
// characters, then a line end.
void emit_hit(Sink &sink, const char *line, int count, Count line_number);
void emit_block_end(Sink &sink);
// The file summary when the file had occurrences, then the end of the file.
void emit_file_end(Sink &sink, Count occurrences);
void emit_split(Sink &sink, unsigned pieces);
void emit_piece_hit(Sink &sink, const char *line, int count, Count line_in_piece);
void emit_piece_end(Sink &sink, Count lines, Count hits, bool read_error);

} // namespace findtxt
