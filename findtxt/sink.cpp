// The sink's records.
#include "findtxt/sink.h"

#include <cstring>

namespace findtxt {
namespace {

constexpr char separator_line[] = "---------------------------------------\n";
constexpr int screen_width = 80;
constexpr char header[] = "***** file name = ";

// Room for a record of length text bytes, placed whole before the ring's end;
// where its text goes.
char *reserve(Sink &sink, Record kind, unsigned length) {
  // written counts all bytes ever emitted and is never reset, so the mask, which needs a
  // power-of-two capacity, turns it into a place in the ring.
  const unsigned at = sink.written & (sink.capacity - 1);
  const unsigned to_end = sink.capacity - at;
  const unsigned size = record_head + length;
  // A record that does not fit before the end also uses up the bytes it skips. With capacity 1024,
  // at 1000 and 40 text bytes, size is 43 and to_end 24, so 67 bytes must be free.
  const unsigned needed = size <= to_end ? size : to_end + size;
  while (needed > sink.room_until - sink.written) sink.make_room(sink, needed);
  if (size > to_end) {
    // at is below capacity, so at least one byte is left here. The wrap mark is that single byte,
    // without a length, as a whole head might not fit.
    sink.ring[at] = static_cast<char>(Record::wrap);
    sink.written += to_end;
  }
  char *record = sink.ring + (sink.written & (sink.capacity - 1));
  record[0] = static_cast<char>(kind);
  record[1] = static_cast<char>(length & 0xFF);
  record[2] = static_cast<char>(length >> 8);
  // The records before this one are whole.
  if (sink.announce != nullptr && sink.written - sink.announced >= sink.capacity / 8) {
    // Taken before size is added: the caller has yet to fill in this record's text, so the
    // consumer must not be told of it.
    sink.announced = sink.written;
    sink.announce(sink);
  }
  // The record counts as emitted from here on, so the caller fills its text before it reserves
  // again or publishes.
  sink.written += size;
  return record + record_head;
}

void emit(Sink &sink, Record kind, const char *text, unsigned length) {
  std::memcpy(reserve(sink, kind, length), text, length);
}

// Writes number in decimal at text (room for 20 digits); its length.
int put_number(char *text, Count number) {
  // The largest 64-bit value has 20 digits.
  char digits[20];
  int length = 0;
  // The body runs once even for zero, which gives "0".
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  for (int i = 0; i < length; ++i) text[i] = digits[length - 1 - i];
  return length;
}

// Writes "[" line_number "] " at text (room for 23 bytes); its length.
int put_prefix(char *text, Count line_number) {
  int used = 0;
  text[used++] = '[';
  used += put_number(text + used, line_number);
  text[used++] = ']';
  text[used++] = ' ';
  return used;
}

int prefix_width(Count line_number) {
  char text[24];
  return put_prefix(text, line_number);
}

} // namespace

int cut_length(int count, Count line_number) {
  const int width = prefix_width(line_number);
  return width + count + 1 > screen_width ? screen_width - 1 - width : count;
}

int format_hit(char *text, const char *line, int count, Count line_number) {
  const int width = put_prefix(text, line_number);
  const int keep = cut_length(count, line_number);
  std::memcpy(text + width, line, static_cast<std::size_t>(keep));
  text[width + keep] = '\n';
  return width + keep + 1;
}

int format_summary(char *text, Count occurrences) {
  constexpr char label[] = "number of occurrences: ";
  std::memcpy(text, label, sizeof label - 1);
  int at = sizeof label - 1;
  at += put_number(text + at, occurrences);
  text[at++] = '\n';
  return at;
}

void put_count(char *at, Count value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

Count count_at(const char *at) {
  Count value = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // higher bytes where char is signed.
  for (int i = 0; i < 8; ++i)
    value |= static_cast<Count>(static_cast<unsigned char>(at[i])) << (8 * i);
  return value;
}

void emit_header(Sink &sink, const char *full_path) {
  const unsigned path_length = static_cast<unsigned>(std::strlen(full_path));
  const unsigned length = sizeof header - 1 + path_length + 1;
  // The path is copied straight into the ring, so its length needs no buffer here.
  char *text = reserve(sink, Record::line, length);
  std::memcpy(text, header, sizeof header - 1);
  std::memcpy(text + sizeof header - 1, full_path, path_length);
  text[length - 1] = '\n';
}

void emit_message(Sink &sink, const char *text) {
  emit(sink, Record::message, text, static_cast<unsigned>(std::strlen(text)));
}

void emit_read_error(Sink &sink) {
  emit_message(sink, read_error_message);
}

void emit_block_start(Sink &sink) {
  emit(sink, Record::line, separator_line, sizeof separator_line - 1);
}

void emit_context_line(Sink &sink, const char *line) {
  emit(sink, Record::line, line, static_cast<unsigned>(std::strlen(line)));
}

void emit_hit(Sink &sink, const char *line, int count, Count line_number) {
  char text[hit_line_size];
  emit(sink, Record::line, text, static_cast<unsigned>(format_hit(text, line, count, line_number)));
}

void emit_block_end(Sink &sink) {
  // Same text as the opening separator; only the kind tells the writer that a block closes.
  emit(sink, Record::block_end, separator_line, sizeof separator_line - 1);
}

void emit_file_end(Sink &sink, Count occurrences) {
  if (occurrences > 0) {
    // At most 44 bytes are used: 23 of label, 20 digits and the LF.
    char text[48];
    emit(sink, Record::line, text, static_cast<unsigned>(format_summary(text, occurrences)));
    emit(sink, Record::line, "\n", 1);
  }
  *reserve(sink, Record::file_end, 1) = occurrences > 0 ? 1 : 0;
}

void emit_split(Sink &sink, unsigned pieces) {
  char *text = reserve(sink, Record::split, 2);
  text[0] = static_cast<char>(pieces & 0xFF);
  text[1] = static_cast<char>(pieces >> 8);
}

void emit_piece_hit(Sink &sink, const char *line, int count, Count line_in_piece) {
  // The line goes in uncut, because the cut depends on the width of its number in the whole file,
  // which is not known here.
  char *text = reserve(sink, Record::piece_hit, 8 + static_cast<unsigned>(count));
  put_count(text, line_in_piece);
  std::memcpy(text + 8, line, static_cast<std::size_t>(count));
}

void emit_piece_end(Sink &sink, Count lines, Count hits, bool read_error) {
  char *text = reserve(sink, Record::piece_end, 17);
  put_count(text, lines);
  put_count(text + 8, hits);
  text[16] = read_error ? 1 : 0;
}

} // namespace findtxt
