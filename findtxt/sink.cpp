// The sink's records.
#include "findtxt/sink.h"

#include "findtxt/writer.h"

#include <cstring>

namespace findtxt {
namespace {

// Room for a record of length text bytes, placed whole before the ring's end;
// where its text goes.
char *reserve(Sink &sink, Record kind, unsigned length) {
  // The written count runs on past the ring's end and is masked to a position, so capacity must be
  // a power of two.
  const unsigned at = sink.written & (sink.capacity - 1);
  const unsigned to_end = sink.capacity - at;
  const unsigned size = record_head + length;
  // A record that does not fit before the end also uses up the tail it skips. With capacity 1024
  // and written 2040, at is 1016 and to_end 8: a record of 20 bytes needs 28, and starts at
  // position 0 once written is 2048.
  const unsigned needed = size <= to_end ? size : to_end + size;
  while (needed > sink.room_until - sink.written) sink.make_room(sink, needed);
  if (size > to_end) {
    // At least one byte is left before the end, so the mark has room.
    sink.ring[at] = static_cast<char>(Record::wrap);
    sink.written += to_end;
  }
  char *record = sink.ring + (sink.written & (sink.capacity - 1));
  record[0] = static_cast<char>(kind);
  // Low byte first; two bytes hold lengths up to 65535.
  record[1] = static_cast<char>(length & 0xFF);
  record[2] = static_cast<char>(length >> 8);
  // The records before this one are whole.
  if (sink.announce != nullptr && sink.written - sink.announced >= sink.capacity / 8) {
    // Taken before this record's size is added, because the caller fills in the text only after
    // the return. That text must be complete before the next reserve, which may announce it.
    sink.announced = sink.written;
    sink.announce(sink);
  }
  sink.written += size;
  return record + record_head;
}

void emit(Sink &sink, Record kind, const char *text, unsigned length) {
  std::memcpy(reserve(sink, kind, length), text, length);
}

void emit_numbered(Sink &sink, Record kind, const char *line, int count, Count line_number) {
  // The number takes the first 8 bytes, ahead of the text.
  char *text = reserve(sink, kind, 8 + static_cast<unsigned>(count));
  put_count(text, line_number);
  std::memcpy(text + 8, line, static_cast<std::size_t>(count));
}

// A hit whose number is final goes as the line it shows as, so that the
// writer, one thread for all searches, has only to write it.
void emit_hit_line(Sink &sink, Record kind, const char *line, int count, Count line_number) {
  if (!sink.numbers_final) {
    emit_numbered(sink, kind, line, count, line_number);
    return;
  }
  char text[hit_line_size];
  unsigned length;
  const char *shown = format_hit_line(text, line, count, line_number, kind == Record::hit, length);
  // Both kinds of hit go as context records here; the difference between them is already in the
  // formatted text.
  emit(sink, Record::context, shown, length);
}

} // namespace

void emit_header(Sink &sink, const char *full_path) {
  emit(sink, Record::header, full_path, static_cast<unsigned>(std::strlen(full_path)));
}

void emit_message(Sink &sink, const char *text) {
  emit(sink, Record::message, text, static_cast<unsigned>(std::strlen(text)));
}

void emit_read_error(Sink &sink) {
  emit_message(sink, read_error_message);
}

void emit_block_start(Sink &sink) {
  reserve(sink, Record::block_start, 0);
}

void emit_context_line(Sink &sink, const char *line) {
  // The length takes in the line's LF, while the hits' count leaves it out.
  emit(sink, Record::context, line, static_cast<unsigned>(std::strlen(line)));
}

void emit_hit(Sink &sink, const char *line, int count, Count line_number) {
  emit_hit_line(sink, Record::hit, line, count, line_number);
}

void emit_earlier_hit(Sink &sink, const char *line, int count, Count line_number) {
  emit_hit_line(sink, Record::earlier_hit, line, count, line_number);
}

void emit_block_end(Sink &sink) {
  reserve(sink, Record::block_end, 0);
}

void emit_file_end(Sink &sink, Count occurrences) {
  put_count(reserve(sink, Record::file_end, 8), occurrences);
}

void emit_split(Sink &sink, unsigned pieces) {
  char *text = reserve(sink, Record::split, 2);
  // Low byte first, as in a record's length: 300 goes as 44, 1.
  text[0] = static_cast<char>(pieces & 0xFF);
  text[1] = static_cast<char>(pieces >> 8);
}

void emit_piece_end(Sink &sink, Count lines, Count hits, bool read_error) {
  // Two counts of 8 bytes and the error flag.
  char *text = reserve(sink, Record::piece_end, 17);
  put_count(text, lines);
  put_count(text + 8, hits);
  text[16] = read_error ? 1 : 0;
}

} // namespace findtxt
