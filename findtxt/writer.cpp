// The writer of the report.
#include "findtxt/writer.h"

#include "findtxt/sink.h"

namespace findtxt {
namespace {

void record_in_output_list(dos::Handle list, const char *full_path) {
  // One write, flushed at once, so that an interrupted run keeps every record
  // whole.
  char record[dos::max_path + 2];
  std::size_t length = 0;
  for (; full_path[length] != '\0' && length < dos::max_path; ++length) {
    record[length] = full_path[length];
  }
  record[length++] = '\n';
  dos::write_text(list, record, length);
  dos::flush_file(list);
}

void write_to_make_room(Sink &sink, unsigned) {
  Writer &writer = *static_cast<Writer *>(sink.consumer);
  write_sink(writer, sink, writer.full_path);
}

} // namespace

unsigned write_records(Writer &writer, const char *ring, unsigned capacity, unsigned from,
                       unsigned to, const char *full_path, bool &file_done) {
  file_done = false;
  unsigned at = from;
  while (at != to && !file_done) {
    const char *record = ring + (at & (capacity - 1));
    const auto kind = static_cast<Record>(record[0]);
    if (kind == Record::wrap) {
      at += capacity - (at & (capacity - 1));
      continue;
    }
    const unsigned length = static_cast<unsigned char>(record[1]) |
                            static_cast<unsigned>(static_cast<unsigned char>(record[2])) << 8;
    const char *text = record + record_head;
    at += record_head + length;
    switch (kind) {
    case Record::line:
    case Record::block_end:
      dos::out_write(text, length);
      pause_check(writer.paging, kind == Record::block_end ? 1 : 0);
      break;
    case Record::message: dos::out_write(text, length); break;
    case Record::file_end:
      file_done = true;
      if (text[0] != 0 && writer.output_list != dos::no_handle)
        record_in_output_list(writer.output_list, full_path);
      break;
    case Record::wrap: break;
    }
  }
  return at;
}

} // namespace findtxt

namespace findtxt {

void write_through(Writer &writer, Sink &sink) {
  sink.make_room = write_to_make_room;
  sink.consumer = &writer;
}

void write_sink(Writer &writer, Sink &sink, const char *full_path) {
  writer.full_path = full_path;
  unsigned at = sink.room_until - sink.capacity;
  while (at != sink.written) {
    bool done;
    at = write_records(writer, sink.ring, sink.capacity, at, sink.written, full_path, done);
  }
  sink.room_until = at + sink.capacity;
}

} // namespace findtxt
