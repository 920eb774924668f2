// The DOS wildcard rules: a name part and an 8.3 name each split at the
// first dot into a base field of 8 and an extension field of 3 characters.
#pragma once

#include "common/dos_names.h"

namespace dos::layer {

// A name part compiled into the 8 + 3 fields.
struct Pattern {
  char field[11];
  // A field all of wildcards, which every name matches.
  bool any_base, any_extension;
};
void compile_pattern(const char *name_part, Pattern &pattern);
bool pattern_matches(const Pattern &pattern, const char *dos_name);
// The one DOS name a pattern without wildcards matches, in dos_name; false
// when the pattern has a wildcard.
bool single_name(const Pattern &pattern, DosName dos_name);

} // namespace dos::layer
