// Screen paging: the pause after every screenful or every hit block.
#pragma once

#include "findtxt/settings.h"

namespace findtxt {

// The writer's count of counted lines and the mode that decides the pauses.
struct Paging {
  PauseMode pause_mode = PauseMode::None;
  int line_counter = 0; // counted lines since the start or the last pause
};

// Called after every counted output line; end_of_block is 1 after the closing
// separator line of a hit block.
void pause_check(Paging &paging, int end_of_block);
// Writes text straight onto the screen at row and column in attribute.
void write_at(int attribute, int row, int column, const char *text);

} // namespace findtxt
