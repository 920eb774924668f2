// The context window and the hit report of one file.
#include "findtxt/report.h"

#include "findtxt/paging.h"
#include "findtxt/patterns.h"
#include "findtxt/plain_lines.h"
#include "findtxt/prefilter.h"
#include "findtxt/reader.h"
#include "findtxt/run.h"

#include <cstring>

namespace findtxt {

ContextRing context_ring;
bool byte_by_byte_only = false;

namespace {

constexpr char separator_line[] = "---------------------------------------\n";
constexpr int screen_width = 80;

// The ring's geometry and the positions of the scan of one file.
struct Window {
  unsigned ring_size;
  unsigned before_count;
  unsigned after_count;
  unsigned current = 0;
  unsigned next_read = 0;
  unsigned oldest_kept = 0;
};

inline unsigned step(unsigned slot, unsigned ring_size) {
  return slot + 1 < ring_size ? slot + 1 : 0;
}

// Line numbers and occurrence counts: no file holds more lines than 64 bits
// count, so they never wrap.
using Count = unsigned long long;

// The width of "[" line_number "] " as written.
int prefix_width(Count line_number) {
  Count rest = line_number;
  int width = 3;
  do {
    ++width;
    rest /= 10;
  } while (rest != 0);
  return width;
}

// Shortens a hit line in place so that its numbered form fits the screen.
void cut_long_line(char *line, Count line_number) {
  const int length = static_cast<int>(std::strlen(line));
  const int width = prefix_width(line_number);
  if (width + length <= screen_width) return;
  const int keep = screen_width - 1 - width;
  line[keep] = '\n';
  line[keep + 1] = '\0';
}

void write_context_line(char *line) {
  clean_line(line);
  dos::out_text(line);
  pause_check(0);
}

void write_hit_block(const Window &w, Count line_number) {
  char(*slots)[slot_size] = context_ring.slots;
  const bool framed = w.before_count != 0 || w.after_count != 0;
  if (framed) {
    dos::out_text(separator_line);
    pause_check(0);
  }
  unsigned slot = w.oldest_kept;
  for (unsigned k = 0; k < w.before_count && slot != w.current; ++k) {
    write_context_line(slots[slot]);
    slot = step(slot, w.ring_size);
  }
  cut_long_line(slots[w.current], line_number);
  dos::out_format("[%llu] %s", line_number, slots[w.current]);
  pause_check(0);
  slot = step(w.current, w.ring_size);
  for (unsigned k = 0; k < w.after_count && slot != w.next_read; ++k) {
    write_context_line(slots[slot]);
    slot = step(slot, w.ring_size);
  }
  if (framed) {
    dos::out_text(separator_line);
    pause_check(1);
  }
}

void write_summary(Count occurrences, const char *full_path) {
  if (occurrences == 0) return;
  dos::out_format("number of occurrences: %llu\n", occurrences);
  pause_check(0);
  dos::out_text("\n");
  pause_check(0);
  const dos::Handle list = settings.output_list;
  if (list == dos::no_handle) return;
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

void copy_line(char *slot, const PlainLine &line) {
  std::memcpy(slot, line.text, static_cast<std::size_t>(line.count));
  slot[line.count] = '\n';
  slot[line.count + 1] = '\0';
}

// The next display line into slot: a plain line copied whole from the large
// block, any other line through the reader.
int read_line_into(char *slot) {
  PlainLine line;
  if (!next_plain_line(line)) return read_display_line(slot);
  copy_line(slot, line);
  return 1;
}

// Writes "[" line_number "] " at text, as "[%llu] " writes it; its length.
int put_prefix(char *text, Count line_number) {
  int used = 0;
  text[used++] = '[';
  Count rest = line_number;
  char digits[20];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (length > 0) text[used++] = digits[--length];
  text[used++] = ']';
  text[used++] = ' ';
  return used;
}

// Writes the hit line "[%llu] %s" of a display line of count characters and
// an LF, cut as cut_long_line cuts it; the line itself is left as it is.
void write_numbered_line(const char *line, int count, Count line_number) {
  char text[24 + slot_size];
  const int width = put_prefix(text, line_number);
  const int keep = width + count + 1 > screen_width ? screen_width - 1 - width : count;
  std::memcpy(text + width, line, static_cast<std::size_t>(keep));
  text[width + keep] = '\n';
  dos::out_write(text, static_cast<std::size_t>(width + keep + 1));
  pause_check(0);
}

// The scan with context lines: every display line goes through the ring.
void scan_with_ring(const char *full_path) {
  char(*slots)[slot_size] = context_ring.slots;
  // Slot indexes stay inside the ring whatever the settings say.
  const unsigned ring_size = settings.ring_size < ring_slots ? settings.ring_size : ring_slots;
  Window w{ring_size, settings.before_count, settings.after_count};

  // Initial fill: the first line and the after count lines behind it.
  bool end_of_file = false;
  unsigned filled = 0;
  for (; filled <= w.after_count && filled < ring_slots; ++filled) {
    const int result = read_line_into(slots[filled]);
    if (result < 0) return;
    if (result == 0) {
      end_of_file = true;
      break;
    }
  }
  if (filled == 0) return;
  w.next_read = filled < w.ring_size ? filled : 0;

  Count line_number = 0;
  Count occurrences = 0;
  for (;;) {
    clean_line(slots[w.current]);
    ++line_number;
    if (evaluate_patterns(slots[w.current])) {
      write_hit_block(w, line_number);
      ++occurrences;
    }

    w.current = step(w.current, w.ring_size);
    if (!end_of_file) {
      const int result = read_line_into(slots[w.next_read]);
      if (result < 0) break;
      if (result > 0) {
        w.next_read = step(w.next_read, w.ring_size);
      } else {
        end_of_file = true;
      }
    }
    if (line_number > w.before_count) {
      w.oldest_kept = step(w.oldest_kept, w.ring_size);
    }
    if (end_of_file && w.current == w.next_read) break;
  }
  write_summary(occurrences, full_path);
}

// The scan without context lines, where only the current line matters: a
// plain line is tested where it stands in the large block, and only when it
// passes the prefilter; runs of plain lines that do not pass it and are no
// hits that way are only counted.
void scan_without_context(const char *full_path) {
  char *slot = context_ring.slots[0];
  const bool count_only = prefilter.active && !prefilter.decided_hit;
  Count line_number = 0;
  Count occurrences = 0;
  for (;;) {
    if (count_only) {
      line_number += pass_plain_lines_without_candidates();
    }
    PlainLine line;
    if (next_plain_line(line)) {
      ++line_number;
      bool hit = prefilter.decided_hit;
      if (line.candidate) {
        copy_line(slot, line);
        hit = evaluate_patterns(slot);
      }
      if (hit) {
        write_numbered_line(line.text, line.count, line_number);
        ++occurrences;
      }
      continue;
    }
    // A read error ends the scan here; before any line was read, the summary
    // writes nothing either, as no hit was found.
    if (read_display_line(slot) <= 0) break;
    clean_line(slot);
    ++line_number;
    if (evaluate_patterns(slot)) {
      // Every display line ends with its only LF.
      write_numbered_line(slot, static_cast<int>(std::strlen(slot)) - 1, line_number);
      ++occurrences;
    }
  }
  write_summary(occurrences, full_path);
}

} // namespace

void clean_line(char *line) {
  char *out = line;
  for (const char *in = line; *in != '\0'; ++in) {
    const char c = static_cast<char>(*in & 0x7f);
    if (c >= ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') *out++ = c;
  }
  *out = '\0';
}

void scan_file(dos::Handle file, const char *full_path) {
  reader.file = file;
  use_large_blocks(!byte_by_byte_only);
  if (!byte_by_byte_only && settings.before_count == 0 && settings.after_count == 0) {
    scan_without_context(full_path);
  } else {
    scan_with_ring(full_path);
  }
}

} // namespace findtxt
