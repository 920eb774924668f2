// The byte masks made 32 bytes at a time. This file alone is compiled for
// AVX2; byte_masks.cpp calls it only where the processor has AVX2.
#include "findtxt/byte_kinds.h"

namespace findtxt {

void kinds_avx2(const unsigned char *p, int words, const Probe *first, const MaskWords &m) {
  kinds_with_probe<Avx2>(p, words, first, m);
}

void probe_avx2(const unsigned char *p, int words, const Probe &one, const MaskWords &m) {
  further_probe<Avx2>(p, words, one, m);
}

} // namespace findtxt
