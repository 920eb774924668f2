// The vector compares behind the byte masks, written once for any vector
// width. Included by byte_masks.cpp (16-byte SSE2 vectors) and by
// byte_masks_avx2.cpp, which is compiled for AVX2 and used only on
// processors that have it. Everything here has internal linkage, so that no
// AVX2 code can stand in for the baseline code at link time.
#pragma once

#include "findtxt/prefilter.h"

#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace findtxt {

// The words of the masks that one pass fills.
struct MaskWords {
  std::uint64_t *lf, *tab, *odd, *candidate, *unusual;
};

namespace {

constexpr int word_bytes = 64; // bytes per mask word

#if defined(__SSE2__)
struct Sse2 {
  using V = __m128i;
  static constexpr int width = 16;
  static V load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const V *>(p)); }
  static V set1(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V gt(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  static V both(V a, V b) { return _mm_and_si128(a, b); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static V and_not(V a, V b) { return _mm_andnot_si128(a, b); }
  static std::uint64_t bits(V x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); }
};
#endif

#if defined(__AVX2__)
struct Avx2 {
  using V = __m256i;
  static constexpr int width = 32;
  static V load(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const V *>(p));
  }
  static V set1(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V gt(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  static V both(V a, V b) { return _mm256_and_si256(a, b); }
  static V either(V a, V b) { return _mm256_or_si256(a, b); }
  static V and_not(V a, V b) { return _mm256_andnot_si256(a, b); }
  static std::uint64_t bits(V x) { return static_cast<unsigned>(_mm256_movemask_epi8(x)); }
};
#endif

// The bytes of q at which a probe of literals characters begins: 0FFh there.
template <class W, int literals>
inline typename W::V probe_at(const unsigned char *q, const Probe &probe) {
  typename W::V all = W::set1(0xFF);
  for (int k = 0; k < literals; ++k) {
    const typename W::V folded = W::either(W::load(q + probe.offsets[k]), W::set1(probe.folds[k]));
    all = W::both(all, W::eq(folded, W::set1(probe.characters[k])));
  }
  return all;
}

// The kinds of bytes of words mask words from p on, and the candidates of a
// first probe of literals characters (none for 0).
template <class W, int literals>
void kinds(const unsigned char *p, int words, const Probe &probe, const MaskWords &m) {
  const typename W::V lf_byte = W::set1('\n');
  const typename W::V tab_byte = W::set1('\t');
  const typename W::V cr_byte = W::set1('\r');
  const typename W::V space = W::set1(' ');
  for (int w = 0; w < words; ++w, p += word_bytes) {
    std::uint64_t lf = 0, tab = 0, odd = 0, candidate = 0;
    for (int shift = 0; shift < word_bytes; shift += W::width) {
      const typename W::V x = W::load(p + shift);
      const typename W::V is_lf = W::eq(x, lf_byte);
      const typename W::V is_tab = W::eq(x, tab_byte);
      // Compared as signed bytes: below 20h, or 80h and above.
      const typename W::V low = W::gt(space, x);
      const typename W::V kept = W::either(W::either(is_lf, is_tab), W::eq(x, cr_byte));
      lf |= W::bits(is_lf) << shift;
      tab |= W::bits(is_tab) << shift;
      odd |= W::bits(W::and_not(kept, low)) << shift;
      if constexpr (literals > 0)
        candidate |= W::bits(probe_at<W, literals>(p + shift, probe)) << shift;
    }
    m.lf[w] = lf;
    m.tab[w] = tab;
    m.odd[w] = odd;
    m.candidate[w] = candidate;
    m.unusual[w] = tab | odd | candidate;
  }
}

// One pass for a further probe.
template <class W, int literals>
void probe_pass(const unsigned char *p, int words, const Probe &probe, const MaskWords &m) {
  for (int w = 0; w < words; ++w, p += word_bytes) {
    std::uint64_t found = 0;
    for (int shift = 0; shift < word_bytes; shift += W::width)
      found |= W::bits(probe_at<W, literals>(p + shift, probe)) << shift;
    m.candidate[w] |= found;
    m.unusual[w] |= found;
  }
}

// Both passes for any probe length, by the number of its literals.
template <class W>
void kinds_with_probe(const unsigned char *p, int words, const Probe *first, const MaskWords &m) {
  if (first == nullptr) return kinds<W, 0>(p, words, Probe{}, m);
  if (first->count == 1) return kinds<W, 1>(p, words, *first, m);
  if (first->count == 2) return kinds<W, 2>(p, words, *first, m);
  kinds<W, 3>(p, words, *first, m);
}

template <class W>
void further_probe(const unsigned char *p, int words, const Probe &one, const MaskWords &m) {
  if (one.count == 1) return probe_pass<W, 1>(p, words, one, m);
  if (one.count == 2) return probe_pass<W, 2>(p, words, one, m);
  probe_pass<W, 3>(p, words, one, m);
}

} // namespace

#if defined(__x86_64__)
// Made with AVX2 (byte_masks_avx2.cpp); only for processors that have it.
// first is null when no probe goes with the kinds.
void kinds_avx2(const unsigned char *p, int words, const Probe *first, const MaskWords &m);
void probe_avx2(const unsigned char *p, int words, const Probe &probe, const MaskWords &m);
#endif

} // namespace findtxt
