// Screen paging: the pause after every screenful or every hit block.
#pragma once

namespace findtxt {

extern int line_counter;

// Called after every counted output line; end_of_block is 1 after the closing
// separator line of a hit block.
void pause_check(int end_of_block);
// Writes text straight onto the screen at row and column in attribute.
void write_at(int attribute, int row, int column, const char *text);

} // namespace findtxt
