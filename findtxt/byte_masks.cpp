// The byte masks of the large block: one pass of vector compares for the
// kinds of bytes and the first prefilter probe, then one pass for each
// further probe. With AVX2 (chosen
// once, by the processor) 32 bytes are compared at a time, else 16 with
// SSE2, else one.
#include "findtxt/byte_masks.h"

#include "findtxt/prefilter.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace findtxt {

ByteMasks byte_masks;

namespace {

// Without an active prefilter every line is a candidate.
bool every_byte_candidate = true;

#if defined(__SSE2__)

inline std::uint64_t bits_of(__m128i bytes, int shift) {
  return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(bytes))} << shift;
}

// The bytes of q at which a probe of literals characters begins: 0FFh there.
template <int literals>
inline __m128i probe_at(const unsigned char *q, const Probe &probe) {
  __m128i all = _mm_set1_epi8(-1);
  for (int k = 0; k < literals; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + probe.offsets[k]));
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(static_cast<char>(probe.folds[k])));
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(probe.characters[k]));
    all = _mm_and_si128(all, _mm_cmpeq_epi8(folded, wanted));
  }
  return all;
}

// The kinds of bytes, and the candidates of a first probe of literals
// characters (none for 0).
template <int literals>
void kinds_sse2(const unsigned char *p, int words, const Probe &probe) {
  const __m128i lf_byte = _mm_set1_epi8('\n');
  const __m128i tab_byte = _mm_set1_epi8('\t');
  const __m128i cr_byte = _mm_set1_epi8('\r');
  const __m128i space = _mm_set1_epi8(' ');
  for (int w = 0; w < words; ++w, p += mask_bits) {
    std::uint64_t lf = 0, tab = 0, odd = 0, candidate = 0;
    for (int shift = 0; shift < mask_bits; shift += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + shift));
      const __m128i is_lf = _mm_cmpeq_epi8(x, lf_byte);
      const __m128i is_tab = _mm_cmpeq_epi8(x, tab_byte);
      // Compared as signed bytes: below 20h, or 80h and above.
      const __m128i low = _mm_cmpgt_epi8(space, x);
      const __m128i kept = _mm_or_si128(_mm_or_si128(is_lf, is_tab), _mm_cmpeq_epi8(x, cr_byte));
      lf |= bits_of(is_lf, shift);
      tab |= bits_of(is_tab, shift);
      odd |= bits_of(_mm_andnot_si128(kept, low), shift);
      if constexpr (literals > 0) candidate |= bits_of(probe_at<literals>(p + shift, probe), shift);
    }
    byte_masks.lf[w] = lf;
    byte_masks.tab[w] = tab;
    byte_masks.odd[w] = odd;
    byte_masks.candidate[w] = candidate;
    byte_masks.unusual[w] = tab | odd | candidate;
  }
}

// One pass over the block for a further probe.
template <int literals>
void probe_sse2(const unsigned char *p, int words, const Probe &probe) {
  for (int w = 0; w < words; ++w, p += mask_bits) {
    std::uint64_t found = 0;
    for (int shift = 0; shift < mask_bits; shift += 16)
      found |= bits_of(probe_at<literals>(p + shift, probe), shift);
    byte_masks.candidate[w] |= found;
    byte_masks.unusual[w] |= found;
  }
}

#endif

#if defined(__x86_64__)
#define TXT_HAVE_AVX2 1

__attribute__((target("avx2"))) inline std::uint64_t bits_of_avx2(__m256i bytes, int shift) {
  return std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(bytes))} << shift;
}

template <int literals>
__attribute__((target("avx2"))) inline __m256i probe_at_avx2(const unsigned char *q,
                                                             const Probe &probe) {
  __m256i all = _mm256_set1_epi8(-1);
  for (int k = 0; k < literals; ++k) {
    const auto *at = reinterpret_cast<const __m256i *>(q + probe.offsets[k]);
    const __m256i folded = _mm256_or_si256(_mm256_loadu_si256(at),
                                           _mm256_set1_epi8(static_cast<char>(probe.folds[k])));
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(probe.characters[k]));
    all = _mm256_and_si256(all, _mm256_cmpeq_epi8(folded, wanted));
  }
  return all;
}

template <int literals>
__attribute__((target("avx2"))) void kinds_avx2(const unsigned char *p, int words,
                                                const Probe &probe) {
  const __m256i lf_byte = _mm256_set1_epi8('\n');
  const __m256i tab_byte = _mm256_set1_epi8('\t');
  const __m256i cr_byte = _mm256_set1_epi8('\r');
  const __m256i space = _mm256_set1_epi8(' ');
  for (int w = 0; w < words; ++w, p += mask_bits) {
    std::uint64_t lf = 0, tab = 0, odd = 0, candidate = 0;
    for (int shift = 0; shift < mask_bits; shift += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + shift));
      const __m256i is_lf = _mm256_cmpeq_epi8(x, lf_byte);
      const __m256i is_tab = _mm256_cmpeq_epi8(x, tab_byte);
      const __m256i low = _mm256_cmpgt_epi8(space, x);
      const __m256i kept =
          _mm256_or_si256(_mm256_or_si256(is_lf, is_tab), _mm256_cmpeq_epi8(x, cr_byte));
      lf |= bits_of_avx2(is_lf, shift);
      tab |= bits_of_avx2(is_tab, shift);
      odd |= bits_of_avx2(_mm256_andnot_si256(kept, low), shift);
      if constexpr (literals > 0)
        candidate |= bits_of_avx2(probe_at_avx2<literals>(p + shift, probe), shift);
    }
    byte_masks.lf[w] = lf;
    byte_masks.tab[w] = tab;
    byte_masks.odd[w] = odd;
    byte_masks.candidate[w] = candidate;
    byte_masks.unusual[w] = tab | odd | candidate;
  }
}

template <int literals>
__attribute__((target("avx2"))) void probe_avx2(const unsigned char *p, int words,
                                                const Probe &probe) {
  for (int w = 0; w < words; ++w, p += mask_bits) {
    std::uint64_t found = 0;
    for (int shift = 0; shift < mask_bits; shift += 32)
      found |= bits_of_avx2(probe_at_avx2<literals>(p + shift, probe), shift);
    byte_masks.candidate[w] |= found;
    byte_masks.unusual[w] |= found;
  }
}

bool use_avx2 = false;
#endif

#if !defined(__SSE2__)

bool probe_at(const unsigned char *q, const Probe &probe) {
  bool all = true;
  for (int k = 0; k < probe.count; ++k)
    all = all && (q[probe.offsets[k]] | probe.folds[k]) == probe.characters[k];
  return all;
}

template <int literals>
void kinds_bytes(const unsigned char *p, int words, const Probe &probe) {
  for (int w = 0; w < words; ++w, p += mask_bits) {
    std::uint64_t lf = 0, tab = 0, odd = 0, candidate = 0;
    for (int i = 0; i < mask_bits; ++i) {
      const unsigned char c = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == '\n') lf |= bit;
      if (c == '\t') tab |= bit;
      if ((c < ' ' && c != '\n' && c != '\t' && c != '\r') || c >= 0x80) odd |= bit;
      if (literals > 0 && probe_at(p + i, probe)) candidate |= bit;
    }
    byte_masks.lf[w] = lf;
    byte_masks.tab[w] = tab;
    byte_masks.odd[w] = odd;
    byte_masks.candidate[w] = candidate;
    byte_masks.unusual[w] = tab | odd | candidate;
  }
}

template <int literals>
void probe_bytes(const unsigned char *p, int words, const Probe &probe) {
  for (int i = 0; i < words * mask_bits; ++i) {
    if (!probe_at(p + i, probe)) continue;
    byte_masks.candidate[i / mask_bits] |= std::uint64_t{1} << (i % mask_bits);
    byte_masks.unusual[i / mask_bits] |= std::uint64_t{1} << (i % mask_bits);
  }
}

#endif

template <int literals>
void classify_kinds(const unsigned char *p, int words, const Probe &probe) {
#if defined(TXT_HAVE_AVX2)
  if (use_avx2) return kinds_avx2<literals>(p, words, probe);
#endif
#if defined(__SSE2__)
  kinds_sse2<literals>(p, words, probe);
#else
  kinds_bytes<literals>(p, words, probe);
#endif
}

template <int literals>
void classify_probe(const unsigned char *p, int words, const Probe &probe) {
#if defined(TXT_HAVE_AVX2)
  if (use_avx2) return probe_avx2<literals>(p, words, probe);
#endif
#if defined(__SSE2__)
  probe_sse2<literals>(p, words, probe);
#else
  probe_bytes<literals>(p, words, probe);
#endif
}

// The kinds of bytes, with the first probe in the same pass.
void classify_kinds(const unsigned char *p, int words) {
  const Probe &first = prefilter.probes[0];
  if (every_byte_candidate || prefilter.count == 0) return classify_kinds<0>(p, words, first);
  if (first.count == 1) return classify_kinds<1>(p, words, first);
  if (first.count == 2) return classify_kinds<2>(p, words, first);
  classify_kinds<3>(p, words, first);
}

void classify_probe(const unsigned char *p, int words, const Probe &probe) {
  if (probe.count == 1) return classify_probe<1>(p, words, probe);
  if (probe.count == 2) return classify_probe<2>(p, words, probe);
  classify_probe<3>(p, words, probe);
}

} // namespace

void prepare_byte_masks() {
  every_byte_candidate = !prefilter.active;
#if defined(TXT_HAVE_AVX2)
  use_avx2 = !baseline_instructions_only && __builtin_cpu_supports("avx2");
#endif
}

void classify_bytes(const char *data, int length) {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const int words = (length + mask_bits - 1) / mask_bits;
  classify_kinds(p, words);
  ByteMasks &m = byte_masks;
  if (every_byte_candidate) {
    for (int w = 0; w < words; ++w) m.candidate[w] = m.unusual[w] = ~0ull;
  } else {
    for (int i = 1; i < prefilter.count; ++i) classify_probe(p, words, prefilter.probes[i]);
  }
  // Past the data there is nothing but odd bytes, so no plain line runs on
  // into it.
  const int used = length % mask_bits;
  if (used != 0) {
    const std::uint64_t inside = (std::uint64_t{1} << used) - 1;
    const int last = words - 1;
    m.lf[last] &= inside;
    m.tab[last] &= inside;
    m.candidate[last] &= inside;
    m.odd[last] |= ~inside;
    m.unusual[last] |= ~inside;
  }
  for (int w = words; w < words + 3; ++w) {
    m.lf[w] = m.tab[w] = m.candidate[w] = 0;
    m.odd[w] = m.unusual[w] = ~0ull;
  }
}

std::uint64_t spaces_at(const char *p) {
  std::uint64_t spaces = 0;
#if defined(__SSE2__)
  for (int shift = 0; shift < mask_bits; shift += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + shift));
    spaces |= bits_of(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), shift);
  }
#else
  for (int i = 0; i < mask_bits; ++i)
    if (p[i] == ' ') spaces |= std::uint64_t{1} << i;
#endif
  return spaces;
}

} // namespace findtxt
