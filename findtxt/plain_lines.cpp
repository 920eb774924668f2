// The fast path of the display-line reader: the bytes of the large block are
// classified 64 at a time into bit masks (LF, TAB, bytes no plain line holds,
// prefilter candidates), and plain lines are found from those bits.
#include "findtxt/plain_lines.h"

#include "findtxt/prefilter.h"
#include "findtxt/reader.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace findtxt {
namespace {

constexpr int mask_bits = 64; // bytes classified together, one bit each
constexpr unsigned limit_columns = 79;
constexpr unsigned tab_extra = 7; // the columns a TAB takes beyond one
// A plain line's LF is among its first 80 bytes: in its first mask or in the
// low 16 bits of the next one.
constexpr std::uint64_t second_mask_reach = 0xFFFF;
// Classifying reads up to two masks' bytes and a pair's distance past the
// first byte classified, so the large block has that much room behind it.
constexpr int tail_room = 2 * mask_bits + pattern_size;

alignas(64) char large_block[large_block_size + tail_room];

struct Masks {
  std::uint64_t lf;
  std::uint64_t tab;
  std::uint64_t odd;       // bytes no plain line holds
  std::uint64_t candidate; // the first byte of a prefilter pair
};

bool every_line_candidate = true; // the prefilter is not active

#if defined(__SSE2__)

struct PairVectors {
  __m128i first, first_fold, second, second_fold;
  int distance;
};
PairVectors pair_vectors[max_patterns];
int pair_count = 0;

void prepare_masks() {
  pair_count = prefilter.count;
  for (int i = 0; i < pair_count; ++i) {
    const CharPair &pair = prefilter.pairs[i];
    pair_vectors[i] = PairVectors{
        _mm_set1_epi8(static_cast<char>(pair.first)),
        _mm_set1_epi8(static_cast<char>(pair.first_fold)),
        _mm_set1_epi8(static_cast<char>(pair.second)),
        _mm_set1_epi8(static_cast<char>(pair.second_fold)),
        pair.distance,
    };
  }
}

inline std::uint64_t bits_of(__m128i bytes, int shift) {
  return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(bytes))} << shift;
}

Masks masks_at(const unsigned char *p) {
  const __m128i lf_byte = _mm_set1_epi8('\n');
  const __m128i tab_byte = _mm_set1_epi8('\t');
  const __m128i cr_byte = _mm_set1_epi8('\r');
  const __m128i space = _mm_set1_epi8(' ');
  Masks m{0, 0, 0, 0};
  for (int shift = 0; shift < mask_bits; shift += 16) {
    const unsigned char *q = p + shift;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    const __m128i lf = _mm_cmpeq_epi8(x, lf_byte);
    const __m128i tab = _mm_cmpeq_epi8(x, tab_byte);
    const __m128i cr = _mm_cmpeq_epi8(x, cr_byte);
    // Compared as signed bytes: below 20h, or 80h and above.
    const __m128i low = _mm_cmpgt_epi8(space, x);
    const __m128i odd = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(lf, tab), cr), low);
    __m128i candidate = _mm_setzero_si128();
    for (int i = 0; i < pair_count; ++i) {
      const PairVectors &v = pair_vectors[i];
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + v.distance));
      const __m128i a = _mm_cmpeq_epi8(_mm_or_si128(x, v.first_fold), v.first);
      const __m128i b = _mm_cmpeq_epi8(_mm_or_si128(y, v.second_fold), v.second);
      candidate = _mm_or_si128(candidate, _mm_and_si128(a, b));
    }
    m.lf |= bits_of(lf, shift);
    m.tab |= bits_of(tab, shift);
    m.odd |= bits_of(odd, shift);
    m.candidate |= bits_of(candidate, shift);
  }
  if (every_line_candidate) m.candidate = ~0ull;
  return m;
}

#else // one byte at a time where there are no vectors

void prepare_masks() {}

bool passes(const unsigned char *q, const CharPair &pair) {
  return (q[0] | pair.first_fold) == pair.first &&
         (q[pair.distance] | pair.second_fold) == pair.second;
}

Masks masks_at(const unsigned char *p) {
  Masks m{0, 0, 0, 0};
  for (int i = 0; i < mask_bits; ++i) {
    const unsigned char c = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '\n') m.lf |= bit;
    if (c == '\t') m.tab |= bit;
    if ((c < ' ' && c != '\n' && c != '\t' && c != '\r') || c >= 0x80) m.odd |= bit;
    for (int k = 0; k < prefilter.count; ++k) {
      if (passes(p + i, prefilter.pairs[k])) m.candidate |= bit;
    }
  }
  if (every_line_candidate) m.candidate = ~0ull;
  return m;
}

#endif

// The bits of the bytes from block on that lie before end.
inline std::uint64_t valid_bits(const unsigned char *block, const unsigned char *end) {
  const auto room = end - block;
  return room >= mask_bits ? ~0ull : (std::uint64_t{1} << room) - 1;
}

// The bits up to and including the lowest set bit of v (not 0).
inline std::uint64_t through_lowest(std::uint64_t v) {
  return v ^ (v - 1);
}

inline unsigned columns(std::ptrdiff_t bytes, unsigned tabs) {
  return static_cast<unsigned>(bytes) + tab_extra * tabs;
}

const unsigned char *unread_start() {
  return reinterpret_cast<const unsigned char *>(reader.buffer) + reader.read_position;
}

void consume(int count) {
  reader.read_position += count;
  reader.unread_count -= count;
}

bool fast_path_ready() {
  return reader.buffer == large_block && !reader.carry_pending && reader.unread_count > 0;
}

} // namespace

void use_large_blocks(bool on) {
  char *buffer = on ? large_block : reader.block;
  if (reader.buffer != buffer) reader.unread_count = 0; // indexes of the other buffer
  reader.buffer = buffer;
  reader.capacity = on ? large_block_size : block_size;
  if (!on) return;
  prepare_prefilter();
  every_line_candidate = !prefilter.active;
  prepare_masks();
}

bool next_plain_line(PlainLine &line) {
  if (!fast_path_ready()) return false;
  const unsigned char *start = unread_start();
  const unsigned char *end = start + reader.unread_count;
  const Masks m = masks_at(start);
  const std::uint64_t lf = m.lf & valid_bits(start, end);
  std::uint64_t odd, candidate;
  unsigned lf_at, tabs;
  if (lf != 0) {
    const std::uint64_t through = through_lowest(lf);
    lf_at = static_cast<unsigned>(std::countr_zero(lf));
    odd = m.odd & through;
    candidate = m.candidate & through;
    tabs = static_cast<unsigned>(std::popcount(m.tab & through));
  } else {
    if (end - start <= mask_bits) return false;
    const Masks next = masks_at(start + mask_bits);
    const std::uint64_t next_lf = next.lf & valid_bits(start + mask_bits, end) & second_mask_reach;
    if (next_lf == 0) return false;
    const std::uint64_t through = through_lowest(next_lf);
    lf_at = mask_bits + static_cast<unsigned>(std::countr_zero(next_lf));
    odd = m.odd | (next.odd & through);
    candidate = m.candidate | (next.candidate & through);
    tabs = static_cast<unsigned>(std::popcount(m.tab) + std::popcount(next.tab & through));
  }
  if (odd != 0 || columns(lf_at, tabs) > limit_columns) return false;
  line.text = reinterpret_cast<const char *>(start);
  line.length = static_cast<int>(lf_at) + 1;
  line.candidate = candidate != 0;
  consume(line.length);
  return true;
}

unsigned pass_plain_lines_without_candidates() {
  if (!fast_path_ready()) return 0;
  const unsigned char *start = unread_start();
  const unsigned char *end = start + reader.unread_count;
  const unsigned char *line = start; // the first byte of the line not yet taken
  unsigned tabs = 0;                 // the TABs of that line in earlier masks
  unsigned passed = 0;
  for (const unsigned char *block = start; block < end; block += mask_bits) {
    const Masks m = masks_at(block);
    const std::uint64_t valid = valid_bits(block, end);
    std::uint64_t lf = m.lf & valid;
    std::uint64_t stop = (m.odd | m.candidate) & valid;
    std::uint64_t tab = m.tab & valid;
    if ((stop | tab) == 0 && lf != 0) {
      // Only the first line can be too wide: the others lie within the block.
      const auto first = std::countr_zero(lf);
      if (columns(block + first - line, tabs) > limit_columns) break;
      passed += static_cast<unsigned>(std::popcount(lf));
      line = block + (mask_bits - std::countl_zero(lf));
      tabs = 0;
      continue;
    }
    for (; lf != 0; lf &= lf - 1) {
      const std::uint64_t through = through_lowest(lf);
      if ((stop & through) != 0) break;
      tabs += static_cast<unsigned>(std::popcount(tab & through));
      const unsigned char *line_end = block + std::countr_zero(lf);
      if (columns(line_end - line, tabs) > limit_columns) break;
      ++passed;
      line = line_end + 1;
      tabs = 0;
      stop &= ~through;
      tab &= ~through;
    }
    if (lf != 0 || stop != 0) break; // a line that must be looked at
    // What is left of the block belongs to a line that goes on past it.
    tabs += static_cast<unsigned>(std::popcount(tab));
    const unsigned char *taken = end - block < mask_bits ? end : block + mask_bits;
    if (columns(taken - line, tabs) > limit_columns) break;
  }
  consume(static_cast<int>(line - start));
  return passed;
}

} // namespace findtxt
