// Where the first of two byte values stands in a run of bytes, 16 bytes at
// a time with vector compares where the processor has them. Text lines are
// short, so an inline scan costs less than a library call for each value.
#pragma once

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dos {

#if defined(__SSE2__)
namespace scan {
inline __m128i load(const char *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline __m128i either(__m128i x, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b));
}
// The first index in [0, n), n at least 16, whose bit hits(i) gives for the
// 16 bytes from i on; n when none. The last bytes are looked at through the
// 16 that end at n, less those already looked at.
template <class Hits>
inline int first_hit(int n, Hits hits) {
  int at = 0;
  for (; at + 16 <= n; at += 16)
    if (unsigned bits = hits(at); bits != 0) return at + std::countr_zero(bits);
  if (at == n) return n;
  unsigned bits = hits(n - 16) >> (16 - (n - at));
  return bits != 0 ? at + std::countr_zero(bits) : n;
}
} // namespace scan
#endif

// The index of the first byte of p[0, n) that is a or b; n when none is.
inline int first_of(const char *p, int n, char a, char b) {
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    return scan::first_hit(n, [&](int i) {
      return static_cast<unsigned>(_mm_movemask_epi8(scan::either(scan::load(p + i), va, vb)));
    });
  }
#endif
  for (int at = 0; at < n; ++at)
    if (p[at] == a || p[at] == b) return at;
  return n;
}

// The index of the first byte of p[0, n) that is a1 or a2 and followed by b1
// or b2; n when there is none. p[n] must be readable.
inline int first_pair(const char *p, int n, char a1, char a2, char b1, char b2) {
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i va1 = _mm_set1_epi8(a1), va2 = _mm_set1_epi8(a2);
    const __m128i vb1 = _mm_set1_epi8(b1), vb2 = _mm_set1_epi8(b2);
    return scan::first_hit(n, [&](int i) {
      __m128i pair = _mm_and_si128(scan::either(scan::load(p + i), va1, va2),
                                   scan::either(scan::load(p + i + 1), vb1, vb2));
      return static_cast<unsigned>(_mm_movemask_epi8(pair));
    });
  }
#endif
  for (int at = 0; at < n; ++at)
    if ((p[at] == a1 || p[at] == a2) && (p[at + 1] == b1 || p[at + 1] == b2)) return at;
  return n;
}

} // namespace dos
