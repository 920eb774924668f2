// The DOS wildcard rules on 8.3 names.
#include "common/wildcards.h"

#include "common/letters.h"

#include <cstring>

namespace dos::layer {
namespace {

// One field of a name part: width characters, "*" filling the rest with "?",
// characters beyond the width cut, blanks after the end.
void compile_field(const char *text, std::size_t length, int width, char *field) {
  int at = 0;
  for (std::size_t i = 0; i < length && at < width; ++i) {
    if (text[i] == '*') {
      while (at < width) field[at++] = '?';
      break;
    }
    field[at++] = upper(text[i]);
  }
  while (at < width) field[at++] = ' ';
}

// Splits a name at its first dot into the two fields.
void compile_fields(const char *name, char *fields) {
  const char *dot = std::strchr(name, '.');
  std::size_t before = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  compile_field(name, before, 8, fields);
  if (dot != nullptr)
    compile_field(dot + 1, std::strlen(dot + 1), 3, fields + 8);
  else
    compile_field("", 0, 3, fields + 8);
}

// Whether width characters of a pattern match the field that compile_field
// makes of text up to stop or its end, without making it.
bool field_matches(const char *pattern, int width, const char *text, char stop) {
  int at = 0;
  for (; at < width && *text != '\0' && *text != stop; ++text, ++at) {
    if (*text == '*') {
      // The rest of the field is "?", which only a wildcard matches.
      for (; at < width; ++at)
        if (pattern[at] != '?') return false;
      return true;
    }
    if (pattern[at] != '?' && pattern[at] != upper(*text)) return false;
  }
  for (; at < width; ++at)
    if (pattern[at] != '?' && pattern[at] != ' ') return false;
  return true;
}

bool all_wild(const char *field, int width) {
  for (int i = 0; i < width; ++i)
    if (field[i] != '?') return false;
  return true;
}

} // namespace

void compile_pattern(const char *name_part, Pattern &pattern) {
  compile_fields(name_part, pattern.field);
  pattern.any_base = all_wild(pattern.field, 8);
  pattern.any_extension = all_wild(pattern.field + 8, 3);
}

bool pattern_matches(const Pattern &pattern, const char *dos_name) {
  if (!pattern.any_base && !field_matches(pattern.field, 8, dos_name, '.')) return false;
  if (pattern.any_extension) return true;
  const char *dot = std::strchr(dos_name, '.');
  return field_matches(pattern.field + 8, 3, dot != nullptr ? dot + 1 : "", '\0');
}

bool single_name(const Pattern &pattern, DosName dos_name) {
  int at = 0;
  for (int i = 0; i < 11; ++i) {
    if (pattern.field[i] == '?') return false;
    if (i == 8 && std::memcmp(pattern.field + 8, "   ", 3) != 0) dos_name[at++] = '.';
    // The fields' padding ends each part; a blank within one stays, and so
    // names nothing.
    bool padding = true;
    for (int j = i; j < (i < 8 ? 8 : 11); ++j) padding = padding && pattern.field[j] == ' ';
    if (!padding) dos_name[at++] = pattern.field[i];
  }
  dos_name[at] = '\0';
  return true;
}

} // namespace dos::layer
