// The literal prefilter: for each pattern, a few of its literal characters at
// fixed distances that every line it matches must hold, so that lines
// without them need not be matched at all.
#pragma once

#include "common/tuning.h"
#include "findtxt/patterns.h"
#include "findtxt/settings.h"

namespace findtxt {

struct Search;

// Up to probe_size literal characters of a pattern at fixed distances from the
// first: every line the pattern matches holds them so. A byte is compared
// after OR-ing its fold bits: 20h for a letter compared without regard to
// case (its character is then the lower-case letter), 0 otherwise.
struct Probe {
  int count; // 1 to probe_size
  unsigned char characters[probe_size];
  unsigned char folds[probe_size];
  int offsets[probe_size]; // from the first; offsets[0] is 0
};

struct Prefilter {
  // Whether a plain line that holds none of the probes is decided without
  // matching, and with which answer.
  bool active = false;
  bool decided_hit = false;
  int count = 0;
  Probe probes[max_patterns];
};

// What a prefilter was last built for: the run searches file after file with
// the same patterns, and tests change them between scans.
struct PrefilterKey {
  bool valid = false;
  MatchMode mode;
  bool fold;
  PatternTable table;
};

// Builds the search's prefilter for its pattern table, match mode and
// case_insensitive as they stand.
void prepare_prefilter(Search &search);

} // namespace findtxt
