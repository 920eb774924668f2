// The writer: the one owner of standard output, the pauses and the output
// list while files are searched. It turns the records of a sink into output,
// in the order of the files.
#pragma once

#include "common/dos.h"
#include "findtxt/paging.h"

namespace findtxt {

struct Sink;

struct Writer {
  Paging paging;
  dos::Handle output_list = dos::no_handle;
  const char *full_path = nullptr; // of the file whose sink it writes through
};

// Writes the records of ring (capacity bytes, a power of two) from position
// from on, up to position to or up to and including the end of a file,
// whichever comes first; the position after the last record written. When it
// is the end of a file, file_done is set and, if the file had hits and an
// output list is open, full_path is recorded there.
unsigned write_records(Writer &writer, const char *ring, unsigned capacity, unsigned from,
                       unsigned to, const char *full_path, bool &file_done);

// Makes the writer the consumer of a sink on the same thread: whatever the
// sink holds is written out whenever it is full, and by write_sink.
void write_through(Writer &writer, Sink &sink);
// Writes everything the sink holds, the report of the file at full_path.
void write_sink(Writer &writer, Sink &sink, const char *full_path);

} // namespace findtxt
