// The display-line reader.
#include "findtxt/reader.h"

namespace findtxt {

namespace {

// Moves the characters strictly between the last blank and the current
// position into the carry buffer, to begin the next display line.
void carry_fragment(DisplayLineReader &reader, const char *slot, int last_blank, int position) {
  int length = 0;
  for (int i = last_blank + 1; i < position && length < carry_size - 1; ++i) {
    reader.carry[length++] = slot[i];
  }
  reader.carry[length] = '\0';
  reader.carry_pending = true;
}

// Reads the next block into the buffer: its length, 0 at the end of the
// file, negative after a read error.
int read_next_block(DisplayLineReader &reader) {
  const int capacity = reader.capacity;
  const int wanted =
      reader.limit >= 0 && reader.limit < capacity ? static_cast<int>(reader.limit) : capacity;
  const int count = wanted > 0 ? dos::read_block(reader.file, reader.buffer, wanted) : 0;
  if (count <= 0) return count;
  if (reader.limit >= 0) reader.limit -= count;
  reader.short_read = count < wanted;
  ++reader.blocks_read;
  return count > capacity ? capacity : count;
}

} // namespace

int read_first_block(DisplayLineReader &reader) {
  if (reader.unread_count != 0 || reader.carry_pending) return 1;
  const int count = read_next_block(reader);
  reader.read_position = 0;
  reader.unread_count = count > 0 ? count : 0;
  return count;
}

int read_display_line(DisplayLineReader &reader, char *slot) {
  int position = 0;
  unsigned columns = 0;
  int last_blank = -1; // a blank at position 0 is no wrap point
  if (reader.carry_pending) {
    for (; reader.carry[position] != '\0' && position < carry_size - 1; ++position) {
      slot[position] = reader.carry[position];
    }
    columns = static_cast<unsigned>(position);
    reader.carry_pending = false;
  }

  // Working copies: the slot may alias anything, so the compiler would reload
  // fields of the reader after every store into it.
  char *const data = reader.buffer;
  int at = reader.read_position;
  int left = reader.unread_count;
  int result = 1;
  for (;;) {
    if (left == 0) {
      const int count = read_next_block(reader);
      if (count < 0) {
        slot[position] = '\0';
        result = -1;
        break;
      }
      if (count == 0) {
        if (position == 0) {
          result = 0;
        } else {
          slot[position++] = '\n';
        }
        slot[position] = '\0';
        break;
      }
      left = count;
      at = 0;
    }

    const unsigned char raw = static_cast<unsigned char>(data[at]);
    const char stored = static_cast<char>(raw & 0x7f);
    if (stored == '\0') { // a zero byte, or 80h: ignored
      ++at;
      --left;
      continue;
    }
    slot[position] = stored;
    if (stored == ' ' || stored == '\t') {
      if (position > 0) last_blank = position;
      if (stored == '\t') columns += tab_columns - 1;
    }

    if (columns >= limit_columns) {
      // The line is full before this character's own column is counted.
      if (raw == '\n') {
        ++at;
        --left;
        slot[position + 1] = '\0';
      } else if (last_blank >= 0) {
        carry_fragment(reader, slot, last_blank, position);
        slot[last_blank] = '\n';
        slot[last_blank + 1] = '\0';
      } else {
        slot[position] = '\n';
        slot[position + 1] = '\0';
      }
      break;
    }

    ++at;
    --left;
    ++columns;
    if (stored == '\n') {
      slot[position + 1] = '\0';
      break;
    }
    if (stored == '\f') {
      slot[position] = '\r';
      slot[position + 1] = '\n';
      slot[position + 2] = '\0';
      break;
    }
    ++position;
  }
  reader.read_position = at;
  reader.unread_count = left; // 0 after a read error: the block is discarded
  return result;
}

} // namespace findtxt
