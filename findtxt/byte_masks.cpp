// The byte masks of the large block.
#include "findtxt/byte_masks.h"

#include "findtxt/prefilter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace findtxt {

MaskWord byte_masks[mask_words];

namespace {

// Without an active prefilter every line is a candidate.
bool every_byte_candidate = true;

#if defined(__SSE2__)

// A prefilter pair as vectors of its bytes and fold bits.
struct PairVectors {
  __m128i first, first_fold, second, second_fold;
  int distance;
};
PairVectors pair_vectors[max_patterns];
int pair_count = 0;

void prepare_pairs() {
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

MaskWord word_at(const unsigned char *p) {
  const __m128i lf_byte = _mm_set1_epi8('\n');
  const __m128i tab_byte = _mm_set1_epi8('\t');
  const __m128i cr_byte = _mm_set1_epi8('\r');
  const __m128i space = _mm_set1_epi8(' ');
  MaskWord m{0, 0, 0, 0};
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
  return m;
}

#else // one byte at a time where there are no vectors

void prepare_pairs() {}

bool pair_at(const unsigned char *q, const CharPair &pair) {
  return (q[0] | pair.first_fold) == pair.first &&
         (q[pair.distance] | pair.second_fold) == pair.second;
}

MaskWord word_at(const unsigned char *p) {
  MaskWord m{0, 0, 0, 0};
  for (int i = 0; i < mask_bits; ++i) {
    const unsigned char c = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '\n') m.lf |= bit;
    if (c == '\t') m.tab |= bit;
    if ((c < ' ' && c != '\n' && c != '\t' && c != '\r') || c >= 0x80) m.odd |= bit;
    for (int k = 0; k < prefilter.count; ++k) {
      if (pair_at(p + i, prefilter.pairs[k])) m.candidate |= bit;
    }
  }
  return m;
}

#endif

} // namespace

void prepare_byte_masks() {
  every_byte_candidate = !prefilter.active;
  prepare_pairs();
}

void classify_bytes(const char *data, int length) {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const int words = (length + mask_bits - 1) / mask_bits;
  for (int w = 0; w < words; ++w) {
    byte_masks[w] = word_at(p + w * mask_bits);
    if (every_byte_candidate) byte_masks[w].candidate = ~0ull;
  }
  // Past the data there is nothing but odd bytes, so no plain line runs on
  // into it.
  const int used = length % mask_bits;
  if (used != 0) {
    const std::uint64_t inside = (std::uint64_t{1} << used) - 1;
    MaskWord &last = byte_masks[words - 1];
    last.lf &= inside;
    last.tab &= inside;
    last.candidate &= inside;
    last.odd |= ~inside;
  }
  for (int w = words; w < words + 3; ++w) byte_masks[w] = MaskWord{0, 0, ~0ull, 0};
}

} // namespace findtxt
