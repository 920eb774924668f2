// The literal prefilter.
#include "findtxt/prefilter.h"

#include "findtxt/search.h"

#include <cstring>
#include <utility>

namespace findtxt {

namespace {

// A literal character of a pattern: the line character it must equal, and
// where. A segment is a stretch of the pattern whose elements take line
// characters at fixed distances from each other: the pattern's start, or a
// "*" target and what follows it up to the next "*".
struct Literal {
  unsigned char character;
  int segment;
  int offset; // from the segment's first element
};

// The literals of pattern, read as match_pattern reads it.
int literals_of(const char *pattern, Literal *literals) {
  const auto *p = reinterpret_cast<const unsigned char *>(pattern);
  int count = 0;
  int segment = 0;
  int offset = 0;
  while (*p != '\0' && count < pattern_size) {
    unsigned char c = *p;
    if (c == '*') {
      if (p[1] == '\0') break; // the rest of the line, whatever it is
      ++segment;
      offset = 0;
      literals[count++] = Literal{p[1], segment, offset++};
      p += 2;
      continue;
    }
    if (c == '?') {
      ++offset;
      ++p;
      continue;
    }
    if (c == '\\' && (p[1] == '?' || p[1] == '*')) c = *++p;
    literals[count++] = Literal{c, segment, offset++};
    ++p;
  }
  return count;
}

bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A rough share of a byte in text and source files, in 1/10000: lower-case
// letters by their use, capitals a sixth of that, the rest by kind.
unsigned share(unsigned char c) {
  static constexpr unsigned short letters[26] = {
      600, 110, 280, 280, 900, 170, 140, 280, 580, 8,   50, 340, 190, // a to m
      560, 580, 190, 8,   520, 520, 650, 220, 80,  100, 40, 110, 8,   // n to z
  };
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'] / 6 + 1;
  if (c >= '0' && c <= '9') return 80;
  switch (c) {
  case ' ': return 1400;
  case '\n': return 250;
  case '\t': return 150;
  case '_': return 120;
  case '.':
  case ',':
  case '-':
  case '/':
  case '(':
  case ')':
  case '=':
  case '*':
  case '"':
  case ';':
  case ':':
  case '#': return 60;
  default: break;
  }
  return c > ' ' && c < 127 ? 15 : 1;
}

// The share of the bytes that pass the comparison with c.
unsigned long long folded_share(unsigned char c, bool fold) {
  if (!fold || !is_letter(c)) return share(c);
  return share(static_cast<unsigned char>(c | 0x20)) + share(static_cast<unsigned char>(c & ~0x20));
}

// The probe of pattern that the fewest lines are expected to hold: the
// rarest literals, up to three, of one of its segments; false when the
// pattern has no literal. Its cost is that expectation, in 1/10000 to the
// power of probe_size.
bool rarest_probe(const char *pattern, bool fold, Probe &probe, unsigned long long &cost) {
  Literal literals[pattern_size];
  const int count = literals_of(pattern, literals);
  if (count == 0) return false;
  cost = ~0ull;
  for (int first = 0, end = 0; first < count; first = end) {
    while (end < count && literals[end].segment == literals[first].segment) ++end;
    int chosen[probe_size];
    int n = 0;
    unsigned long long segment_cost = 1;
    bool taken[pattern_size] = {};
    for (; n < probe_size && n < end - first; ++n) {
      int rarest = -1;
      for (int i = first; i < end; ++i) {
        if (!taken[i] && (rarest < 0 || folded_share(literals[i].character, fold) <
                                            folded_share(literals[rarest].character, fold)))
          rarest = i;
      }
      taken[rarest] = true;
      chosen[n] = rarest;
      segment_cost *= folded_share(literals[rarest].character, fold);
    }
    for (int k = n; k < probe_size; ++k) segment_cost *= 10000;
    if (segment_cost >= cost) continue;
    cost = segment_cost;
    // In the order of the pattern, distances from the first.
    for (int i = 1; i < n; ++i) {
      for (int j = i; j > 0 && chosen[j] < chosen[j - 1]; --j) std::swap(chosen[j], chosen[j - 1]);
    }
    probe.count = n;
    for (int k = 0; k < n; ++k) {
      const Literal &literal = literals[chosen[k]];
      const bool folds = fold && is_letter(literal.character);
      probe.characters[k] =
          folds ? static_cast<unsigned char>(literal.character | 0x20) : literal.character;
      probe.folds[k] = folds ? 0x20 : 0;
      probe.offsets[k] = literal.offset - literals[chosen[0]].offset;
    }
  }
  return true;
}

bool same_as_built(const PrefilterKey &built, const PatternTable &pattern_table, MatchMode mode,
                   bool fold) {
  if (!built.valid || built.mode != mode || built.fold != fold ||
      built.table.count != pattern_table.count)
    return false;
  for (int i = 0; i < pattern_table.count; ++i) {
    if (std::strcmp(built.table.entries[i], pattern_table.entries[i]) != 0) return false;
  }
  return true;
}

} // namespace

void prepare_prefilter(Search &search) {
  const MatchMode mode = search.settings.match_mode;
  const bool fold = search.settings.case_insensitive;
  const PatternTable &pattern_table = search.pattern_table;
  PrefilterKey &built = search.prefilter_key;
  if (same_as_built(built, pattern_table, mode, fold)) return;
  built.valid = true;
  built.mode = mode;
  built.fold = fold;
  built.table = pattern_table;
  Prefilter &prefilter = search.prefilter;
  prefilter = Prefilter{};
  // The answer for a line that no pattern matches (under All: that one
  // pattern does not match).
  prefilter.decided_hit =
      mode == MatchMode::All ? pattern_table.count == 0 : mode == MatchMode::NoneOf;
  // Under All one pattern that fails decides, so its rarest probe alone is
  // enough; otherwise every pattern must fail, and each needs a probe.
  unsigned long long best = ~0ull;
  for (int i = 0; i < pattern_table.count; ++i) {
    Probe probe;
    unsigned long long cost;
    if (!rarest_probe(pattern_table.entries[i], fold, probe, cost)) {
      if (mode != MatchMode::All) return;
      continue;
    }
    if (mode != MatchMode::All) {
      prefilter.probes[prefilter.count++] = probe;
    } else if (cost < best) {
      best = cost;
      prefilter.probes[0] = probe;
      prefilter.count = 1;
    }
  }
  if (mode == MatchMode::All && pattern_table.count > 0 && prefilter.count == 0) return;
  prefilter.active = true;
}

} // namespace findtxt
