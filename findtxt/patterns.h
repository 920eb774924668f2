// The pattern list and the wildcard matcher.
#pragma once

namespace findtxt {

struct Search;

constexpr int max_patterns = 10;
constexpr int pattern_size = 81; // 80 characters and a terminator

struct PatternTable {
  char entries[max_patterns][pattern_size];
  int count = 0;
};

// Splits the pattern argument into the pattern table.
void parse_pattern_list(PatternTable &table, const char *text);
// The first start in line at which pattern matches, or -1.
int match_pattern(const char *line, const char *pattern, bool case_insensitive);
// Whether the cleaned line is a hit under the search's patterns and match mode.
bool evaluate_patterns(const Search &search, const char *line);

} // namespace findtxt
