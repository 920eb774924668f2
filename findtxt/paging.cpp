// Screen paging: counts the report's lines and pauses with a prompt on the
// bottom screen row.
#include "findtxt/paging.h"

#include "common/dos.h"

namespace findtxt {

namespace {

constexpr int screen_lines = 24; // the rows above the prompt row

void pause(Paging &paging) {
  write_at(0x70, 25, 26, "PRESS ANY KEY TO CONTINUE");
  dos::read_key();
  write_at(7, 25, 1, " ");
  paging.line_counter = 0;
  dos::out_text("\n");
}

} // namespace

void pause_check(Paging &paging, int end_of_block) {
  // A 16-bit counter: it wraps instead of overflowing when no pause resets it.
  paging.line_counter = (paging.line_counter + 1) & 0xFFFF;
  const PauseMode mode = paging.pause_mode;
  bool due = (mode == PauseMode::Screen && paging.line_counter == screen_lines) ||
             (mode == PauseMode::Wait && end_of_block == 1);
  if (due) pause(paging);
}

void write_at(int attribute, int row, int column, const char *text) {
  dos::set_cursor(row, column);
  for (; *text != '\0'; ++text) {
    dos::write_char_attr(*text, attribute);
    ++column;
    dos::set_cursor(row, column);
  }
}

} // namespace findtxt
