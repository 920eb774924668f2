// Strings kept first in, first out in one fixed buffer: a queue of records
// whose strings (paths, mostly short, at most max_path characters) take only
// the room they need, so that many records can wait at once.
#pragma once

#include <cstddef>
#include <cstring>

namespace dos {

template <std::size_t Size>
struct TextRing {
  char text[Size];
  // Positions only grow; a position p is text[p % Size]. The strings kept
  // are [tail, head).
  std::size_t head = 0;
  std::size_t tail = 0;
};

// Whether count strings of the given lengths (terminators not counted) fit
// in the ring now.
template <std::size_t Size>
bool text_room(const TextRing<Size> &ring, const std::size_t *lengths, int count) {
  std::size_t at = ring.head;
  for (int i = 0; i < count; ++i) {
    std::size_t length = lengths[i] + 1;
    if (length > Size) return false;
    // A string never wraps: one that would goes to the start.
    if (at % Size + length > Size) at += Size - at % Size;
    at += length;
  }
  return at - ring.tail <= Size;
}

// Keeps a copy of text, for which text_room has made sure there is room; its
// position.
template <std::size_t Size>
std::size_t keep_text(TextRing<Size> &ring, const char *text) {
  std::size_t length = std::strlen(text) + 1;
  std::size_t at = ring.head;
  if (at % Size + length > Size) at += Size - at % Size;
  std::memcpy(ring.text + at % Size, text, length);
  ring.head = at + length;
  return at;
}

template <std::size_t Size>
const char *text_at(const TextRing<Size> &ring, std::size_t place) {
  return ring.text + place % Size;
}

// Gives up the strings kept before end, a head position noted after them.
template <std::size_t Size>
void drop_text(TextRing<Size> &ring, std::size_t end) {
  ring.tail = end;
}

} // namespace dos
