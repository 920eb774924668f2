// The writer of the report.
#include "findtxt/writer.h"

#include "common/exit_status.h"
#include "findtxt/run.h"

#include <cstring>

namespace findtxt {
namespace {

// Turns the records of a sink into the report's text. write_records walks the ring from one
// position to another and hands each record to the function that gives it its form; report lines
// then go through write_counted, so that paging is checked after each, while messages bypass it.
// drain repeats that walk until a sink is empty, either when the sink asks for room or when
// write_sink ends a file. Positions grow freely and are masked only to index the ring.
constexpr char header[] = "***** file name = ";
constexpr char separator_line[] = "---------------------------------------\n";
constexpr int screen_width = 80;

void write_counted(Writer &writer, const char *text, unsigned length, int end_of_block) {
  dos::out_write(text, length);
  pause_check(writer.paging, end_of_block);
}

// Writes the decimal digits of number just before end; where they begin.
char *put_digits_before(char *end, Count number) {
  // The body runs before the test, so that 0 still gives one digit.
  do {
    *--end = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  return end;
}

// A hit line as format_hit_line makes it, written.
void write_hit_line(Writer &writer, const char *line, int count, Count number, bool numbered) {
  char text[hit_line_size];
  unsigned length;
  const char *from = format_hit_line(text, line, count, number, numbered, length);
  write_counted(writer, from, length, 0);
}

void write_header(Writer &writer, const char *path, unsigned length) {
  char text[sizeof header - 1 + dos::max_path + 1];
  if (length > dos::max_path) length = dos::max_path;
  std::memcpy(text, header, sizeof header - 1);
  std::memcpy(text + sizeof header - 1, path, length);
  text[sizeof header - 1 + length] = '\n';
  // The zero byte that sizeof header counts stands for the line end here.
  write_counted(writer, text, sizeof header + length, 0);
}

void record_in_output_list(dos::Handle list, const char *full_path) {
  // One write, flushed at once, so that an interrupted run keeps every record
  // whole.
  char record[dos::max_path + 2];
  std::size_t length = 0;
  // A path is cut at max_path characters, which leaves room for the line end.
  for (; full_path[length] != '\0' && length < dos::max_path; ++length) {
    record[length] = full_path[length];
  }
  record[length++] = '\n';
  // The flush is tried only after a successful write; a failure of either ends in
  // output_list_failed.
  if (!dos::write_text(list, record, length) || !dos::flush_file(list)) output_list_failed();
}

// The end of a file's report: the summary and the output-list record when
// it had occurrences.
void write_file_end(Writer &writer, Count occurrences, const char *full_path) {
  // Without occurrences there is no summary, no noted result and no output-list record.
  if (occurrences == 0) return;
  exit_status::note_result();
  constexpr char label[] = "number of occurrences: ";
  char text[sizeof label + 21];
  // Built from the back, as the number of digits is not known beforehand: for 12, the line end,
  // then "12" before it, then the 23 characters of the label, 26 in all.
  char *end = text + sizeof text - 1;
  *end = '\n';
  char *start = put_digits_before(end, occurrences) - (sizeof label - 1);
  std::memcpy(start, label, sizeof label - 1);
  write_counted(writer, start, static_cast<unsigned>(end + 1 - start), 0);
  write_counted(writer, "\n", 1, 0);
  if (writer.output_list != dos::no_handle) record_in_output_list(writer.output_list, full_path);
}

// Writes everything the sink holds; its positions go on from where they are.
void drain(Writer &writer, Sink &sink, const char *full_path) {
  // room_until stays one capacity ahead of the first record not yet written, so this gives where
  // to resume.
  unsigned at = sink.room_until - sink.capacity;
  while (at != sink.written) {
    Stop stop;
    // One call stops after a record that ends a file, hence the loop.
    at = write_records(writer, sink.ring, sink.capacity, at, sink.written, full_path, 0, false,
                       stop);
  }
  sink.room_until = at + sink.capacity;
}

// The room asked for is ignored: everything held is written.
void write_to_make_room(Sink &sink, unsigned) {
  Writer &writer = *static_cast<Writer *>(sink.consumer);
  drain(writer, sink, writer.full_path);
}

} // namespace

// The prefix is put right before the line in one buffer, so that the line is
// written with one call.
const char *format_hit_line(char *out, const char *line, int count, Count number, bool numbered,
                            unsigned &length) {
  constexpr int prefix_room = hit_line_size - screen_width;
  char *line_start = out + prefix_room;
  line_start[-2] = ']';
  line_start[-1] = ' ';
  char *prefix = put_digits_before(line_start - 2, number) - 1;
  *prefix = '[';
  const int width = static_cast<int>(line_start - prefix);
  // The prefix's width counts even when it is not shown, so that both forms are cut alike. For
  // number 7 the width is 4: 75 characters fit exactly (4 + 75 + 1 = 80), and 79 are cut to 75.
  const int keep = width + count + 1 > screen_width ? screen_width - 1 - width : count;
  std::memcpy(line_start, line, static_cast<std::size_t>(keep));
  line_start[keep] = '\n';
  const char *from = numbered ? prefix : line_start;
  length = static_cast<unsigned>(line_start + keep + 1 - from);
  return from;
}

unsigned write_records(Writer &writer, const char *ring, unsigned capacity, unsigned from,
                       unsigned to, const char *full_path, Count first_line, bool quiet,
                       Stop &stop) {
  stop = Stop{};
  unsigned at = from;
  while (at != to && stop.at == Record::wrap) {
    const char *record = ring + (at & (capacity - 1));
    const auto kind = static_cast<Record>(record[0]);
    if (kind == Record::wrap) {
      // Skips to the ring's start before a length is read: with a capacity of 4096, position 5000
      // is offset 904, and adding 3192 gives 8192, offset 0.
      at += capacity - (at & (capacity - 1));
      continue;
    }
    // Low byte first; the casts keep bytes from 80h up from turning negative. 90h, 01h give 400.
    const unsigned length = static_cast<unsigned char>(record[1]) |
                            static_cast<unsigned>(static_cast<unsigned char>(record[2])) << 8;
    const char *text = record + record_head;
    // Moved on before the switch, so that a stop returns the position after its record and a quiet
    // hit is still consumed.
    at += record_head + length;
    switch (kind) {
    case Record::header: write_header(writer, text, length); break;
    case Record::message:
      dos::out_write(text, length);
      exit_status::note_error();
      break;
    case Record::block_start:
      write_counted(writer, separator_line, sizeof separator_line - 1, 0);
      break;
    case Record::context: write_counted(writer, text, length, 0); break;
    case Record::hit:
    case Record::earlier_hit:
      // The first 8 bytes hold the recorded number, the line follows: 5 in a piece after 1000
      // lines shows as 1005.
      if (!quiet)
        write_hit_line(writer, text + 8, static_cast<int>(length) - 8, first_line + count_at(text),
                       kind == Record::hit);
      break;
    case Record::block_end:
      write_counted(writer, separator_line, sizeof separator_line - 1, 1);
      break;
    case Record::file_end:
      stop.at = kind;
      write_file_end(writer, count_at(text), full_path);
      break;
    case Record::split:
      stop.at = kind;
      stop.pieces = static_cast<unsigned char>(text[0]) |
                    static_cast<unsigned>(static_cast<unsigned char>(text[1])) << 8;
      break;
    // No summary here: the counts go back to the caller, and write_end_of_pieces takes the hits
    // for the whole file.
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
  write_file_end(writer, hits, full_path);
}

// The sink keeps a plain pointer, so the writer must stay in place as long as the sink may call
// for room.
void write_through(Writer &writer, Sink &sink) {
  sink.make_room = write_to_make_room;
  sink.consumer = &writer;
}

void write_sink(Writer &writer, Sink &sink, const char *full_path) {
  drain(writer, sink, full_path);
  // Empty again: the next records start at the ring's start, so that only
  // as much of it is touched as one file's report fills.
  sink.written = sink.announced = 0;
  // Must match written = 0: drain then starts at room_until - capacity, which is 0 too.
  sink.room_until = sink.capacity;
}

} // namespace findtxt
