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

} // namespace

void compile_pattern(const char *name_part, Pattern &pattern) {
  compile_fields(name_part, pattern.field);
}

bool pattern_matches(const Pattern &pattern, const char *dos_name) {
  char fields[11];
  compile_fields(dos_name, fields);
  for (int i = 0; i < 11; ++i)
    if (pattern.field[i] != '?' && pattern.field[i] != fields[i]) return false;
  return true;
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
