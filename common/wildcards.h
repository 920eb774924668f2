// The DOS wildcard rules: a name part and an 8.3 name each split at the
// first dot into a base field of 8 and an extension field of 3 characters.
#pragma once

namespace dos::layer {

// A name part compiled into the 8 + 3 fields.
struct Pattern {
  char field[11];
};
void compile_pattern(const char *name_part, Pattern &pattern);
bool pattern_matches(const Pattern &pattern, const char *dos_name);

} // namespace dos::layer
