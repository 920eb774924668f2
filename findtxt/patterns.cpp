// The pattern list and the wildcard matcher.
#include "findtxt/patterns.h"

#include "findtxt/search.h"

namespace findtxt {

namespace {

constexpr int max_pattern_length = pattern_size - 1;

inline unsigned char fold(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

inline bool same(unsigned char pattern_char, unsigned char line_char, bool ignore_case) {
  return ignore_case ? fold(pattern_char) == fold(line_char) : pattern_char == line_char;
}

// Whether the whole pattern matches the line from its first character on.
// A "*" commits to the first occurrence of its target: nothing is retried.
bool match_here(const unsigned char *line, const unsigned char *pattern, bool ignore_case) {
  for (;;) {
    unsigned char p = *pattern;
    if (p == '\0') return true;
    if (p == '*') {
      const unsigned char target = pattern[1];
      if (target == '\0') return true;
      while (*line != '\0' && !same(target, *line, ignore_case)) ++line;
      if (*line == '\0') return false;
      ++line;
      pattern += 2;
      continue;
    }
    if (p == '?') {
      if (*line == '\0') return false;
      ++line;
      ++pattern;
      continue;
    }
    if (p == '\\' && (pattern[1] == '?' || pattern[1] == '*')) p = *++pattern;
    if (*line == '\0' || !same(p, *line, ignore_case)) return false;
    ++line;
    ++pattern;
  }
}

} // namespace

void parse_pattern_list(PatternTable &pattern_table, const char *text) {
  pattern_table.count = 0;
  while (*text != '\0' && pattern_table.count < max_patterns) {
    char *entry = pattern_table.entries[pattern_table.count];
    int length = 0;
    bool escaped = false;
    // A piece ends at an unescaped comma (consumed) or at 80 characters (the
    // next character then begins the next piece).
    while (*text != '\0' && length < max_pattern_length) {
      const char c = *text++;
      if (c == ',') {
        if (!escaped) break;
        entry[length - 1] = ','; // takes the place of its backslash
        escaped = false;
      } else {
        entry[length++] = c;
        escaped = c == '\\';
      }
    }
    entry[length] = '\0';
    ++pattern_table.count;
  }
}

int match_pattern(const char *line, const char *pattern, bool case_insensitive) {
  const auto *text = reinterpret_cast<const unsigned char *>(line);
  const auto *pat = reinterpret_cast<const unsigned char *>(pattern);
  const bool ignore_case = case_insensitive;
  // A pattern that begins with a literal character can match only at a start
  // that holds it: the others are passed over without trying them. A letter
  // without regard to case is looked for with its bit 20h set.
  int first = -1;
  unsigned char fold_bit = 0;
  if (pat[0] != '\0' && pat[0] != '*' && pat[0] != '?') {
    const bool escape = pat[0] == '\\' && (pat[1] == '?' || pat[1] == '*');
    const unsigned char literal = escape ? pat[1] : pat[0];
    const bool letter = (literal >= 'a' && literal <= 'z') || (literal >= 'A' && literal <= 'Z');
    fold_bit = ignore_case && letter ? 0x20 : 0;
    first = literal | fold_bit;
  }
  for (int start = 0; text[start] != '\0'; ++start) {
    if (first >= 0) {
      while (text[start] != '\0' && (text[start] | fold_bit) != first) ++start;
      if (text[start] == '\0') break;
    }
    if (match_here(text + start, pat, ignore_case)) return start;
  }
  return -1;
}

bool evaluate_patterns(const Search &search, const char *line) {
  const MatchMode mode = search.settings.match_mode;
  const bool ignore_case = search.settings.case_insensitive;
  const PatternTable &pattern_table = search.pattern_table;
  bool some_matched = false;
  bool some_failed = false;
  // The loop stops as soon as the flags decide the answer; matching has no
  // other effect, so the patterns left untried change nothing.
  for (int i = 0; i < pattern_table.count; ++i) {
    if (match_pattern(line, pattern_table.entries[i], ignore_case) >= 0) {
      some_matched = true;
      if (mode == MatchMode::Any || mode == MatchMode::NoneOf) break;
    } else {
      some_failed = true;
      if (mode == MatchMode::All) break;
    }
    if (mode == MatchMode::SomeNotAll && some_matched && some_failed) break;
  }
  switch (mode) {
  case MatchMode::All: return !some_failed;
  case MatchMode::NoneOf: return !some_matched;
  case MatchMode::SomeNotAll: return some_matched && some_failed;
  case MatchMode::Any: break;
  }
  return some_matched;
}

} // namespace findtxt
