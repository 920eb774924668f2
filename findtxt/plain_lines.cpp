// The fast path of the display-line reader, on the byte masks of the large
// block.
//
// With no carry pending, the reader makes the next display line from the
// bytes ahead alone. Where those bytes are plain, that line is found from the
// masks: up to an LF within 79 columns, it is the bytes up to that LF; a wider
// line is cut where the columns reach 80, at the last blank before that point
// when there is one. A cut at a blank leaves the fragment after it as the
// reader's carry; the display line the reader then makes is the one it would
// make with no carry from the fragment's first byte on (a fragment holds no
// blank, and each of its characters takes one column either way), so the
// fast path goes on from there and never needs a carry.
#include "findtxt/plain_lines.h"

#include "findtxt/search.h"

#include <bit>
#include <cstdint>

namespace findtxt {
namespace {

constexpr unsigned tab_extra = tab_columns - 1; // the columns a TAB takes beyond one
// A display line takes at most this many bytes of the block before its end.
constexpr unsigned reach = limit_columns + 1;
// The set bits of v, one at a time: for the TABs of a line, which are few.
inline unsigned bit_count(std::uint64_t v) {
  unsigned count = 0;
  for (; v != 0; v &= v - 1) ++count;
  return count;
}

// The set bits of v without a branch, whose outcome would be hard to
// foretell: for the LFs of a mask word.
inline unsigned bit_total(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((v * 0x0101010101010101ull) >> 56);
}

// The bits up to and including the lowest set bit of v (not 0).
inline std::uint64_t through_lowest(std::uint64_t v) {
  return v ^ (v - 1);
}

inline unsigned columns(unsigned bytes, unsigned tabs) {
  return bytes + tab_extra * tabs;
}

// A mask over the reach of a display line, its bytes 0 to 79: bytes 0 to 63
// in low, 64 to 79 in the low bits of high.
struct Reach {
  std::uint64_t low, high;
};
constexpr std::uint64_t high_reach = (std::uint64_t{1} << (reach - mask_bits)) - 1;

Reach reach_from(const std::uint64_t *mask, unsigned at) {
  return Reach{mask_from(mask, at), mask_from(mask, at + mask_bits) & high_reach};
}

// The blanks (spaces and TABs) in the reach of the line at byte at of the
// block, whose TABs are given.
Reach blanks_from(const char *block, unsigned at, Reach tabs) {
  const char *text = block + at;
  return Reach{spaces_at(text) | tabs.low, (spaces_at(text + mask_bits) & high_reach) | tabs.high};
}

// The bits of r for bytes 0 to n (n below reach).
Reach through(Reach r, unsigned n) {
  if (n < mask_bits) return Reach{r.low & (~0ull >> (mask_bits - 1 - n)), 0};
  return Reach{r.low, r.high & (~0ull >> (2 * mask_bits - 1 - n))};
}

bool any(Reach r) {
  return (r.low | r.high) != 0;
}

unsigned count(Reach r) {
  return bit_count(r.low) + bit_count(r.high);
}

// The lowest set bit, or reach when there is none.
unsigned lowest(Reach r) {
  if (r.low != 0) return static_cast<unsigned>(std::countr_zero(r.low));
  if (r.high != 0) return mask_bits + static_cast<unsigned>(std::countr_zero(r.high));
  return reach;
}

Reach without_lowest(Reach r) {
  if (r.low != 0) return Reach{r.low & (r.low - 1), r.high};
  return Reach{0, r.high & (r.high - 1)};
}

// The byte at which the columns reach 80, a TAB counting 8: the reader ends
// the line before it.
unsigned cut_position(Reach tabs) {
  for (unsigned seen = 0;; ++seen) {
    const unsigned limit = limit_columns - tab_extra * seen; // with no more TABs
    const unsigned tab = lowest(tabs);
    if (tab >= limit) return limit;
    if (tab + tab_extra * (seen + 1) >= limit_columns) return tab; // the TAB itself
    tabs = without_lowest(tabs);
  }
}

// The highest set bit of r among bits 1 to n, or 0 when there is none.
unsigned highest_from_one(Reach r, unsigned n) {
  const Reach in = through(r, n);
  if (in.high != 0) return 2 * mask_bits - 1 - static_cast<unsigned>(std::countl_zero(in.high));
  const std::uint64_t low = in.low & ~1ull;
  return low != 0 ? mask_bits - 1 - static_cast<unsigned>(std::countl_zero(low)) : 0;
}

struct Found {
  unsigned count;    // characters before the line's LF
  unsigned consumed; // bytes the reader takes for the line
  bool candidate;
};

// The display line the reader would make from byte at of the block with no
// carry pending, when every byte it takes is plain; false otherwise.
bool display_line_at(const Search &search, unsigned at, Found &line) {
  const ByteMasks &byte_masks = search.fast.masks;
  // Most lines end within the first word with nothing unusual: no TAB, no
  // odd byte, no candidate.
  const std::uint64_t first_lf = mask_from(byte_masks.lf, at);
  if (first_lf != 0 && (mask_from(byte_masks.unusual, at) & through_lowest(first_lf)) == 0) {
    const unsigned end = static_cast<unsigned>(std::countr_zero(first_lf));
    line = Found{end, end + 1, false};
    return true;
  }
  const Reach lf = reach_from(byte_masks.lf, at);
  const Reach tab = reach_from(byte_masks.tab, at);
  const Reach odd = reach_from(byte_masks.odd, at);
  const Reach candidate = reach_from(byte_masks.candidate, at);
  const unsigned end = lowest(lf);
  if (end < reach && !any(through(odd, end)) &&
      columns(end, count(through(tab, end))) <= limit_columns) {
    line = Found{end, end + 1, any(through(candidate, end))};
    return true;
  }
  // Too wide (an LF within the cut would have ended the line above).
  const unsigned cut = cut_position(tab);
  if (any(through(odd, cut))) return false;
  // A blank at the line's first byte is no place to wrap.
  const unsigned blank = highest_from_one(blanks_from(search.reader.buffer, at, tab), cut);
  const unsigned chars = blank > 0 ? blank : cut;
  // A blank before the cut is dropped; a blank at the cut begins the next line.
  const unsigned consumed = blank > 0 && blank < cut ? blank + 1 : chars;
  line = Found{chars, consumed, search.fast.lf_in_probes || any(through(candidate, chars - 1))};
  return true;
}

void consume(DisplayLineReader &reader, unsigned count) {
  reader.read_position += static_cast<int>(count);
  reader.unread_count -= static_cast<int>(count);
}

// Whether the fast path can take the next line; makes the masks of a block
// read since they were last made.
bool fast_path_ready(Search &search) {
  const DisplayLineReader &reader = search.reader;
  FastPath &fast = search.fast;
  if (reader.buffer != fast.large_block || reader.carry_pending || reader.unread_count <= 0)
    return false;
  if (fast.masks_made_for != reader.blocks_read) {
    classify_bytes(search, fast.large_block, reader.read_position + reader.unread_count);
    fast.masks_made_for = reader.blocks_read;
  }
  return true;
}

// The state of a pass over narrow lines.
struct Narrow {
  unsigned line;   // the first byte of the line not yet passed
  unsigned tabs;   // the TABs of that line in earlier words
  unsigned passed; // lines passed
};

// Passes the lines that end in the given word, bits before_start aside, line
// by line; false at a line that must be looked at (an odd byte, a candidate,
// too wide).
[[gnu::always_inline]] inline bool narrow_word(const ByteMasks &m, Narrow &n, unsigned word,
                                               std::uint64_t before_start) {
  const unsigned base = word * mask_bits;
  std::uint64_t lf = m.lf[word] & ~before_start;
  std::uint64_t tab = m.tab[word] & ~before_start;
  std::uint64_t stop = (m.odd[word] | m.candidate[word]) & ~before_start;
  for (; lf != 0; lf &= lf - 1) {
    const std::uint64_t through = through_lowest(lf);
    if ((stop & through) != 0) return false;
    n.tabs += bit_count(tab & through);
    const unsigned end = base + static_cast<unsigned>(std::countr_zero(lf));
    if (columns(end - n.line, n.tabs) > limit_columns) return false;
    ++n.passed;
    n.line = end + 1;
    n.tabs = 0;
    stop &= ~through;
    tab &= ~through;
  }
  if (stop != 0) return false;
  // The rest of the word belongs to a line that goes on past it.
  n.tabs += bit_count(tab);
  return columns(base + mask_bits - n.line, n.tabs) <= limit_columns;
}

// Passes the lines from at on that end with an LF within 79 columns and hold
// no odd byte and no candidate; at moves to the first line that is not one.
// The number of lines passed. Made twice (below): bit_instructions tells
// whether the processor's own bit count and zero counts may be used.
template <bool bit_instructions>
[[gnu::always_inline]] inline unsigned narrow_lines(const ByteMasks &m, unsigned &at) {
  Narrow n{at, 0, 0};
  // Past the data every byte is odd, which ends the pass.
  unsigned word = at / mask_bits;
  if (narrow_word(m, n, word, ~(~0ull << (at % mask_bits)))) {
    for (++word;; ++word) {
      const std::uint64_t lf = m.lf[word];
      if (m.unusual[word] == 0 && lf != 0) {
        // A clean word: only its first line can be too wide, the others lie
        // within it.
        const unsigned base = word * mask_bits;
        if (columns(base + static_cast<unsigned>(std::countr_zero(lf)) - n.line, n.tabs) >
            limit_columns)
          break;
        if constexpr (bit_instructions) {
          n.passed += static_cast<unsigned>(__builtin_popcountll(lf));
        } else {
          n.passed += bit_total(lf);
        }
        n.line = base + mask_bits - static_cast<unsigned>(std::countl_zero(lf));
        n.tabs = 0;
      } else if (!narrow_word(m, n, word, 0)) {
        break;
      }
    }
  }
  at = n.line;
  return n.passed;
}

#if defined(__x86_64__)
// Processors with AVX2 have these too.
__attribute__((target("popcnt,lzcnt,bmi"))) unsigned
narrow_lines_with_bit_instructions(const ByteMasks &m, unsigned &at) {
  return narrow_lines<true>(m, at);
}
#endif

unsigned pass_narrow_lines(const FastPath &fast, unsigned &at) {
#if defined(__x86_64__)
  if (fast.use_bit_instructions) return narrow_lines_with_bit_instructions(fast.masks, at);
#endif
  return narrow_lines<false>(fast.masks, at);
}

// Passes the line at, which ends with an LF but is too wide, when it holds no
// odd byte and no candidate: every display line cut from it then fails the
// prefilter too (unless a probe holds the LF that a cut adds). The number of
// its display lines, at moved past its LF; 0, at unchanged, otherwise.
unsigned pass_wide_line(const Search &search, unsigned &at) {
  const ByteMasks &byte_masks = search.fast.masks;
  if (search.fast.lf_in_probes) return 0;
  unsigned end = at;
  for (;; end += mask_bits) {
    const std::uint64_t lf = mask_from(byte_masks.lf, end);
    const std::uint64_t stop =
        mask_from(byte_masks.unusual, end) == 0
            ? 0
            : mask_from(byte_masks.odd, end) | mask_from(byte_masks.candidate, end);
    if (lf == 0) {
      if (stop != 0) return 0;
      continue;
    }
    if ((stop & through_lowest(lf)) != 0) return 0;
    end += static_cast<unsigned>(std::countr_zero(lf));
    break;
  }
  // Cut after cut until the columns reach 80 no more before the LF (at it,
  // the LF stays in the line).
  unsigned pieces = 1;
  for (unsigned from = at;; ++pieces) {
    const Reach tabs = reach_from(byte_masks.tab, from);
    const unsigned cut = cut_position(tabs);
    if (cut >= end - from) break;
    const unsigned blank = highest_from_one(blanks_from(search.reader.buffer, from, tabs), cut);
    from += blank > 0 && blank < cut ? blank + 1 : blank > 0 ? blank : cut;
  }
  at = end + 1;
  return pieces;
}

} // namespace

void use_large_blocks(Search &search, bool on) {
  DisplayLineReader &reader = search.reader;
  FastPath &fast = search.fast;
  char *buffer = on ? fast.large_block : reader.block;
  if (reader.buffer != buffer) reader.unread_count = 0; // indexes of the other buffer
  reader.buffer = buffer;
  reader.capacity = on ? search.large_block_bytes : search.block_bytes;
  fast.masks_made_for = ~0u;
  if (!on) return;
#if defined(__x86_64__)
  fast.use_bit_instructions = !search.baseline_instructions_only &&
                              __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                              __builtin_cpu_supports("bmi");
#endif
  prepare_prefilter(search);
  prepare_byte_masks(search);
  fast.lf_in_probes = false;
  const Prefilter &prefilter = search.prefilter;
  for (int i = 0; i < prefilter.count; ++i) {
    const Probe &probe = prefilter.probes[i];
    for (int k = 0; k < probe.count; ++k) fast.lf_in_probes |= probe.characters[k] == '\n';
  }
}

bool next_plain_line(Search &search, PlainLine &line) {
  if (!fast_path_ready(search)) return false;
  DisplayLineReader &reader = search.reader;
  Found found;
  if (!display_line_at(search, static_cast<unsigned>(reader.read_position), found)) return false;
  line = PlainLine{reader.buffer + reader.read_position, static_cast<int>(found.count),
                   found.candidate};
  consume(reader, found.consumed);
  return true;
}

bool pass_rest_without_candidates(Search &search) {
  DisplayLineReader &reader = search.reader;
  // A cut line ends with an LF that the block does not hold.
  if (!reader.short_read || dos::file_size(reader.file) < 0 || search.fast.lf_in_probes ||
      !fast_path_ready(search))
    return false;
  const ByteMasks &masks = search.fast.masks;
  const unsigned start = static_cast<unsigned>(reader.read_position);
  const unsigned end = start + static_cast<unsigned>(reader.unread_count);
  const unsigned first = start / mask_bits, last = (end - 1) / mask_bits;
  auto stops = [&](unsigned word) { return masks.odd[word] | masks.candidate[word]; };
  // Every byte past the data is odd: the last word counts up to the end.
  const std::uint64_t before_end =
      end % mask_bits == 0 ? ~0ull : (std::uint64_t{1} << (end % mask_bits)) - 1;
  std::uint64_t found = stops(first) & (~0ull << (start % mask_bits));
  if (first == last) {
    found &= before_end;
  } else {
    for (unsigned word = first + 1; word < last; ++word) found |= stops(word);
    found |= stops(last) & before_end;
  }
  if (found != 0) return false;
  consume(reader, end - start);
  return true;
}

unsigned pass_plain_lines_without_candidates(Search &search) {
  if (!fast_path_ready(search)) return 0;
  DisplayLineReader &reader = search.reader;
  const unsigned start = static_cast<unsigned>(reader.read_position);
  unsigned at = start;
  unsigned passed = 0;
  for (;;) {
    passed += pass_narrow_lines(search.fast, at);
    const unsigned pieces = pass_wide_line(search, at);
    if (pieces == 0) break;
    passed += pieces;
  }
  consume(reader, at - start);
  return passed;
}

} // namespace findtxt
