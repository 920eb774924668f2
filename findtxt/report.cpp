// The context window and the hit report of one file.
#include "findtxt/report.h"

#include "findtxt/search.h"

#include <cstring>

namespace findtxt {

namespace {

// The ring's geometry and the positions of the scan of one file.
struct Window {
  unsigned ring_size;
  unsigned before_count;
  unsigned after_count;
  unsigned current = 0;
  unsigned next_read = 0;
  unsigned oldest_kept = 0;
  // For each slot processed in this file: the number of its line when that
  // was a hit, else 0. A line shown as a hit shows the same, less its
  // number, when it comes again before a later hit.
  Count hit_number[ring_slots] = {};
};

inline unsigned step(unsigned slot, unsigned ring_size) {
  return slot + 1 < ring_size ? slot + 1 : 0;
}

// The characters of a display line before its only LF.
int line_count(const char *line) {
  return static_cast<int>(std::strlen(line)) - 1;
}

// A context line, cleaned in place first (the lines after the hit have not
// been processed yet); hit_number is that of its line when it was a hit.
void write_context_line(Sink &sink, char *line, Count hit_number) {
  clean_line(line);
  if (hit_number != 0)
    emit_earlier_hit(sink, line, line_count(line), hit_number);
  else
    emit_context_line(sink, line);
}

void write_hit_block(Search &search, const Window &w, Count line_number) {
  char(*slots)[slot_size] = search.context_ring.slots;
  Sink &sink = search.sink;
  const bool framed = w.before_count != 0 || w.after_count != 0;
  if (framed) emit_block_start(sink);
  unsigned slot = w.oldest_kept;
  for (unsigned k = 0; k < w.before_count && slot != w.current; ++k) {
    write_context_line(sink, slots[slot], w.hit_number[slot]);
    slot = step(slot, w.ring_size);
  }
  emit_hit(sink, slots[w.current], line_count(slots[w.current]), line_number);
  slot = step(w.current, w.ring_size);
  for (unsigned k = 0; k < w.after_count && slot != w.next_read; ++k) {
    write_context_line(sink, slots[slot], 0);
    slot = step(slot, w.ring_size);
  }
  if (framed) emit_block_end(sink);
}

void copy_line(char *slot, const PlainLine &line) {
  std::memcpy(slot, line.text, static_cast<std::size_t>(line.count));
  slot[line.count] = '\n';
  slot[line.count + 1] = '\0';
}

// The next display line into slot: a plain line copied whole from the large
// block, any other line through the reader.
int read_line_into(Search &search, char *slot) {
  PlainLine line;
  if (!next_plain_line(search, line)) return read_display_line(search.reader, slot);
  copy_line(slot, line);
  return 1;
}

// The scan with context lines: every display line goes through the ring.
void scan_with_ring(Search &search) {
  char(*slots)[slot_size] = search.context_ring.slots;
  const Settings &settings = search.settings;
  // Slot indexes stay inside the ring whatever the settings say.
  const unsigned ring_size = settings.ring_size < ring_slots ? settings.ring_size : ring_slots;
  Window w{ring_size, settings.before_count, settings.after_count};

  // Initial fill: the first line and the after count lines behind it.
  bool end_of_file = false;
  unsigned filled = 0;
  for (; filled <= w.after_count && filled < ring_slots; ++filled) {
    const int result = read_line_into(search, slots[filled]);
    if (result < 0) {
      emit_read_error(search.sink);
      emit_file_end(search.sink, 0);
      return;
    }
    if (result == 0) {
      end_of_file = true;
      break;
    }
  }
  if (filled == 0) {
    emit_file_end(search.sink, 0);
    return;
  }
  w.next_read = filled < w.ring_size ? filled : 0;

  Count line_number = 0;
  Count occurrences = 0;
  for (;;) {
    clean_line(slots[w.current]);
    ++line_number;
    const bool hit = evaluate_patterns(search, slots[w.current]);
    w.hit_number[w.current] = hit ? line_number : 0;
    if (hit) {
      write_hit_block(search, w, line_number);
      ++occurrences;
    }

    w.current = step(w.current, w.ring_size);
    if (!end_of_file) {
      const int result = read_line_into(search, slots[w.next_read]);
      if (result < 0) {
        emit_read_error(search.sink);
        break;
      }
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
  emit_file_end(search.sink, occurrences);
}

// The scan without context lines, where only the current line matters: a
// plain line is tested where it stands in the large block, and only when it
// passes the prefilter; runs of plain lines that do not pass it and are no
// hits that way are only counted. The scan of a piece of a file reports its
// hits numbered within the piece and ends with the piece's counts.
void scan_without_context(Search &search, bool piece) {
  char *slot = search.context_ring.slots[0];
  const Prefilter &prefilter = search.prefilter;
  Sink &sink = search.sink;
  const bool count_only = prefilter.active && !prefilter.decided_hit;
  Count line_number = 0;
  Count occurrences = 0;
  bool read_error = false;
  unsigned looked_at = search.reader.blocks_read;
  auto report_hit = [&](const char *text, int count) {
    emit_hit(sink, text, count, line_number);
    ++occurrences;
  };
  // A whole file's first lines are taken by the fast path too.
  bool more = true;
  if (!piece) {
    const int first = read_first_block(search.reader);
    read_error = first < 0;
    if (read_error) emit_read_error(sink);
    more = first > 0;
  }
  while (more) {
    // Once a block: when the file ends within it and nothing of it is left
    // that could be a hit, its lines need no counting (a piece must count
    // them for the next).
    if (count_only && !piece && search.reader.blocks_read != looked_at) {
      looked_at = search.reader.blocks_read;
      if (pass_rest_without_candidates(search)) break;
    }
    if (count_only) {
      line_number += pass_plain_lines_without_candidates(search);
    }
    PlainLine line;
    if (next_plain_line(search, line)) {
      ++line_number;
      bool hit = prefilter.decided_hit;
      if (line.candidate) {
        copy_line(slot, line);
        hit = evaluate_patterns(search, slot);
      }
      if (hit) report_hit(line.text, line.count);
      continue;
    }
    // A read error ends the scan here; before any line was read, the summary
    // writes nothing either, as no hit was found.
    const int result = read_display_line(search.reader, slot);
    read_error = result < 0;
    if (read_error && !piece) emit_read_error(sink);
    if (result <= 0) break;
    clean_line(slot);
    ++line_number;
    // Every display line ends with its only LF.
    if (evaluate_patterns(search, slot)) report_hit(slot, line_count(slot));
  }
  if (piece)
    emit_piece_end(sink, line_number, occurrences, read_error);
  else
    emit_file_end(sink, occurrences);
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

void scan_file(Search &search, dos::Handle file) {
  search.reader.file = file;
  const bool fast = !search.byte_by_byte_only;
  use_large_blocks(search, fast);
  if (fast && search.settings.before_count == 0 && search.settings.after_count == 0) {
    scan_without_context(search, false);
  } else {
    scan_with_ring(search);
  }
  search.reader.file = dos::no_handle;
}

} // namespace findtxt

namespace findtxt {

void scan_piece(Search &search, dos::Handle file, long long length) {
  DisplayLineReader &reader = search.reader;
  reader.file = file;
  reader.limit = length;
  reader.unread_count = 0;
  reader.carry_pending = false;
  use_large_blocks(search, true);
  scan_without_context(search, true);
  reader.limit = -1;
  reader.file = dos::no_handle;
}

} // namespace findtxt
