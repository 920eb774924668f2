// Line rewriting and confirmation: the new file written from the backup.
#pragma once

#include "swaptxt/run.h"

namespace swaptxt {

// One line as read from the backup: at most 80 characters, up to and
// including its LF. Lines may hold NUL bytes, so the length is kept beside
// the text. Between two files the buffer serves the walk as its token buffer.
constexpr int line_limit = 80;
constexpr int line_size = line_limit + 1;
extern char line_buffer[line_size];

// Room for the changed line in the worst case: 80 occurrences of a
// one-character search string, each replaced by 80 characters, and the line.
constexpr int changed_limit = line_limit * (string_size - 1) + line_limit;
constexpr int changed_size = changed_limit + 1;

// How a file step's rewrite ended.
enum class Rewrite {
  Done,       // the new file is complete under the full path
  Failed,     // reported; the full path holds the original bytes again
  Interrupted // reported; as Failed, and the run must end
};

// Writes the new file under full_path from the text of original, a text
// stream of the file that make_backup gave the name in backup_name, and
// closes original. On any failure the new file is discarded and the
// original put back.
Rewrite rewrite_file(const char *full_path, dos::Handle original);

// The first position from start on at which the search string matches the
// length characters of line, or -1. line[length] must be readable.
int match_literal(const char *line, int length, int start);

// Fills changed (changed_size bytes) with line where every occurrence from
// the first match on is replaced; the changed line's length.
int build_changed_line(const char *line, int length, int match, char *changed);

} // namespace swaptxt
