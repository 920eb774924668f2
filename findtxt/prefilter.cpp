// The literal prefilter.
#include "findtxt/prefilter.h"

#include "findtxt/run.h"

namespace findtxt {

Prefilter prefilter;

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

void set_character(unsigned char c, bool fold, unsigned char &character, unsigned char &fold_bits) {
  const bool folds = fold && is_letter(c);
  character = folds ? static_cast<unsigned char>(c | 0x20) : c;
  fold_bits = folds ? 0x20 : 0;
}

// The pair of pattern's literals (or the single literal) that the fewest lines
// are expected to hold; false when the pattern has no literal. Its cost is
// that expectation in 1/10000 squared. Within a segment the rarest pair is
// its two rarest literals.
bool rarest_pair(const char *pattern, bool fold, CharPair &pair, unsigned long long &cost) {
  Literal literals[pattern_size];
  const int count = literals_of(pattern, literals);
  if (count == 0) return false;
  int best_first = 0, best_second = 0;
  cost = ~0ull;
  int rarest = -1, next_rarest = -1; // within the current segment
  for (int i = 0; i < count; ++i) {
    if (i > 0 && literals[i].segment != literals[i - 1].segment) rarest = next_rarest = -1;
    const unsigned long long here = folded_share(literals[i].character, fold);
    if (rarest < 0 || here < folded_share(literals[rarest].character, fold)) {
      next_rarest = rarest;
      rarest = i;
    } else if (next_rarest < 0 || here < folded_share(literals[next_rarest].character, fold)) {
      next_rarest = i;
    }
    const unsigned long long alone = folded_share(literals[rarest].character, fold) * 10000;
    if (alone < cost) {
      cost = alone;
      best_first = best_second = rarest;
    }
    if (next_rarest < 0) continue;
    const unsigned long long both = folded_share(literals[rarest].character, fold) *
                                    folded_share(literals[next_rarest].character, fold);
    if (both < cost) {
      cost = both;
      best_first = rarest < next_rarest ? rarest : next_rarest;
      best_second = rarest < next_rarest ? next_rarest : rarest;
    }
  }
  set_character(literals[best_first].character, fold, pair.first, pair.first_fold);
  set_character(literals[best_second].character, fold, pair.second, pair.second_fold);
  pair.distance = literals[best_second].offset - literals[best_first].offset;
  return true;
}

} // namespace

void prepare_prefilter() {
  prefilter = Prefilter{};
  const MatchMode mode = settings.match_mode;
  const bool fold = settings.case_insensitive;
  // The answer for a line that no pattern matches (under All: that one
  // pattern does not match).
  prefilter.decided_hit =
      mode == MatchMode::All ? pattern_table.count == 0 : mode == MatchMode::NoneOf;
  // Under All one pattern that fails decides, so its rarest pair alone is
  // enough; otherwise every pattern must fail, and each needs a pair.
  unsigned long long best = ~0ull;
  for (int i = 0; i < pattern_table.count; ++i) {
    CharPair pair;
    unsigned long long cost;
    if (!rarest_pair(pattern_table.entries[i], fold, pair, cost)) {
      if (mode != MatchMode::All) return;
      continue;
    }
    if (mode != MatchMode::All) {
      prefilter.pairs[prefilter.count++] = pair;
    } else if (cost < best) {
      best = cost;
      prefilter.pairs[0] = pair;
      prefilter.count = 1;
    }
  }
  if (mode == MatchMode::All && pattern_table.count > 0 && prefilter.count == 0) return;
  prefilter.active = true;
}

} // namespace findtxt
