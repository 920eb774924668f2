// The writer: the one owner of standard output, the pauses and the output
// list while files are searched. It turns the records of a sink into output,
// in the order of the files, and is the one place where the report's lines
// (header, hit lines and their cut, context and separator lines, summary)
// take their form.
#pragma once

#include "common/dos.h"
#include "findtxt/paging.h"
#include "findtxt/sink.h"

namespace findtxt {

struct Writer {
  Paging paging;
  dos::Handle output_list = dos::no_handle;
  const char *full_path = nullptr; // of the file whose sink it writes through
};

// Where a run of records stopped: at the end of a file, at the split of one
// into pieces, at the end of a piece, or (wrap) where the records ran out.
struct Stop {
  Record at = Record::wrap;
  unsigned pieces = 0;       // split
  Count lines = 0, hits = 0; // piece_end
  bool read_error = false;   // piece_end
};

// The room a hit line takes at most: "[", 20 digits, "] ", and a line of the
// screen's width.
constexpr int hit_line_size = 23 + 80;
// Makes the line that shows the count characters of a hit line before its
// line end in out (hit_line_size bytes): "[number] " when numbered, and as
// many of them as keep the numbered line, its line end included, within the
// screen's width; then a line end. Unnumbered, it is the line as it shows
// again as context, cut as its hit line was. Where the line begins in out;
// its length in length.
const char *format_hit_line(char *out, const char *line, int count, Count number, bool numbered,
                            unsigned &length);

// Writes the records of ring (capacity bytes, a power of two) from position
// from on, up to position to or up to and including the end of a file, a
// split or the end of a piece, whichever comes first; the position after the
// last record taken. At the end of a file with hits full_path is recorded in
// the output list, if one is open. A hit line's number is first_line plus
// the one it was recorded with (first_line is 0 for a whole file, the lines
// before a piece for a piece); quiet takes hit records without writing them
// (the pieces after a read error).
unsigned write_records(Writer &writer, const char *ring, unsigned capacity, unsigned from,
                       unsigned to, const char *full_path, Count first_line, bool quiet,
                       Stop &stop);
// After the last piece of a file: the message of a read error in one of them
// has been written already; the summary and the output-list record of hits.
void write_end_of_pieces(Writer &writer, Count hits, const char *full_path);
// The message that a piece could not be read, where it stopped.
void write_read_error(Writer &writer);

// Makes the writer the consumer of a sink on the same thread: whatever the
// sink holds is written out whenever it is full, and by write_sink.
void write_through(Writer &writer, Sink &sink);
// Writes everything the sink holds, the report of the file at full_path
// that has ended, and starts the sink afresh.
void write_sink(Writer &writer, Sink &sink, const char *full_path);

} // namespace findtxt
