// The literal prefilter: for each pattern, two of its literal characters at a
// fixed distance that every line it matches must hold, so that lines without
// any such pair need not be matched at all.
#pragma once

#include "findtxt/patterns.h"

namespace findtxt {

// A line passes when it holds first at some position and second distance
// characters later (distance 0: one character alone). Each byte is compared
// after OR-ing its fold bits: 20h for a letter compared without regard to
// case (first and second are then lower case), 0 otherwise.
struct CharPair {
  unsigned char first;
  unsigned char first_fold;
  unsigned char second;
  unsigned char second_fold;
  int distance;
};

struct Prefilter {
  // Whether a plain line that passes none of the pairs is decided without
  // matching, and with which answer.
  bool active = false;
  bool decided_hit = false;
  int count = 0;
  CharPair pairs[max_patterns];
};
extern Prefilter prefilter;

// Builds the prefilter for the pattern table, the match mode and
// case_insensitive as they stand.
void prepare_prefilter();

} // namespace findtxt
