// Line rewriting and confirmation: the new file written from the backup.
#pragma once

namespace swaptxt {

constexpr int line_size = 81; // 80 characters and a terminator
extern char line_buffer[line_size];

// Writes the new file under full_path from the backup in backup_name.
void rewrite_file(const char *full_path);
// The first position from start on at which the search string matches, or -1.
int match_literal(const char *line, int start);

} // namespace swaptxt
