// Screen paging: counts the report's lines and pauses with a prompt on the
// bottom screen row.
#include "findtxt/paging.h"

#include "common/dos.h"
#include "findtxt/run.h"

namespace findtxt {

int line_counter = 0;

namespace {

constexpr int screen_lines = 24; // the rows above the prompt row

void pause() {
  write_at(0x70, 25, 26, "PRESS ANY KEY TO CONTINUE");
  dos::read_key();
  write_at(7, 25, 1, " ");
  line_counter = 0;
  dos::out_text("\n");
}

} // namespace

void pause_check(int end_of_block) {
  // A 16-bit counter: it wraps instead of overflowing when no pause resets it.
  line_counter = (line_counter + 1) & 0xFFFF;
  bool due = (settings.pause_mode == PauseMode::Screen && line_counter == screen_lines) ||
             (settings.pause_mode == PauseMode::Wait && end_of_block == 1);
  if (due) pause();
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
