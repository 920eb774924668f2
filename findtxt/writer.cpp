// The writer of the report.
#include "findtxt/writer.h"

#include "common/exit_status.h"
#include "findtxt/run.h"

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
  if (!dos::write_text(list, record, length) || !dos::flush_file(list)) output_list_failed();
}

void write_counted(Writer &writer, const char *text, unsigned length, int end_of_block) {
  dos::out_write(text, length);
  pause_check(writer.paging, end_of_block);
}

// Writes everything the sink holds; its positions go on from where they are.
void drain(Writer &writer, Sink &sink, const char *full_path) {
  unsigned at = sink.room_until - sink.capacity;
  while (at != sink.written) {
    Stop stop;
    at = write_records(writer, sink.ring, sink.capacity, at, sink.written, full_path, 0, false,
                       stop);
  }
  sink.room_until = at + sink.capacity;
}

void write_to_make_room(Sink &sink, unsigned) {
  Writer &writer = *static_cast<Writer *>(sink.consumer);
  drain(writer, sink, writer.full_path);
}

} // namespace

unsigned write_records(Writer &writer, const char *ring, unsigned capacity, unsigned from,
                       unsigned to, const char *full_path, Count first_line, bool quiet,
                       Stop &stop) {
  stop = Stop{};
  unsigned at = from;
  while (at != to && stop.at == Record::wrap) {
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
    case Record::line: write_counted(writer, text, length, 0); break;
    case Record::block_end: write_counted(writer, text, length, 1); break;
    case Record::message:
      dos::out_write(text, length);
      exit_status::note_error();
      break;
    case Record::file_end:
      stop.at = kind;
      if (text[0] != 0) exit_status::note_result();
      if (text[0] != 0 && writer.output_list != dos::no_handle)
        record_in_output_list(writer.output_list, full_path);
      break;
    case Record::split:
      stop.at = kind;
      stop.pieces = static_cast<unsigned char>(text[0]) |
                    static_cast<unsigned>(static_cast<unsigned char>(text[1])) << 8;
      break;
    case Record::piece_hit:
      if (!quiet) {
        char line[hit_line_size];
        const Count number = first_line + count_at(text);
        const int count = static_cast<int>(length) - 8;
        write_counted(writer, line,
                      static_cast<unsigned>(format_hit(line, text + 8, count, number)), 0);
      }
      break;
    case Record::piece_end:
      stop.at = kind;
      stop.lines = count_at(text);
      stop.hits = count_at(text + 8);
      stop.read_error = text[16] != 0;
      break;
    case Record::wrap: break;
    }
  }
  return at;
}

void write_read_error(Writer &) {
  dos::out_text(read_error_message);
  exit_status::note_error();
}

void write_end_of_pieces(Writer &writer, Count hits, const char *full_path) {
  if (hits == 0) return;
  exit_status::note_result();
  char text[48];
  write_counted(writer, text, static_cast<unsigned>(format_summary(text, hits)), 0);
  write_counted(writer, "\n", 1, 0);
  if (writer.output_list != dos::no_handle) record_in_output_list(writer.output_list, full_path);
}

void write_through(Writer &writer, Sink &sink) {
  sink.make_room = write_to_make_room;
  sink.consumer = &writer;
}

void write_sink(Writer &writer, Sink &sink, const char *full_path) {
  drain(writer, sink, full_path);
  // Empty again: the next records start at the ring's start, so that only
  // as much of it is touched as one file's report fills.
  sink.written = sink.announced = 0;
  sink.room_until = sink.capacity;
}

} // namespace findtxt
