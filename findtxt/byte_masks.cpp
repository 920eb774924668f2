// The byte masks of the large block: one pass of vector compares for the
// kinds of bytes and the first prefilter probe, then one pass for each
// further probe. With AVX2 (chosen by the processor) 32 bytes are compared at
// a time, else 16 with SSE2, else one.
#include "findtxt/byte_masks.h"

#include "findtxt/byte_kinds.h"
#include "findtxt/search.h"

namespace findtxt {
namespace {

// Only pointers are gathered, so what the passes write lands in masks itself, which must outlive
// the result.
MaskWords words_of(ByteMasks &masks) {
  return MaskWords{masks.lf, masks.tab, masks.odd, masks.candidate, masks.unusual};
}

#if !defined(__SSE2__)

// The bytewise twin of probe_at. The fold bits are set in the text byte alone, so a probe's
// characters must already carry them: with fold 20h and character 'a', both 'A' and 'a' match.
bool probe_here(const unsigned char *q, const Probe &probe) {
  bool all = true;
  for (int k = 0; k < probe.count; ++k)
    all = all && (q[probe.offsets[k]] | probe.folds[k]) == probe.characters[k];
  return all;
}

// Assigns whole words, so whatever an earlier block left there is gone. A null first leaves
// candidate at zero.
void kinds_bytes(const unsigned char *p, int words, const Probe *first, const MaskWords &m) {
  for (int w = 0; w < words; ++w, p += mask_bits) {
    std::uint64_t lf = 0, tab = 0, odd = 0, candidate = 0;
    for (int i = 0; i < mask_bits; ++i) {
      const unsigned char c = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == '\n') lf |= bit;
      if (c == '\t') tab |= bit;
      // CR is let through here and gets no bit in any mask of its own.
      if ((c < ' ' && c != '\n' && c != '\t' && c != '\r') || c >= 0x80) odd |= bit;
      if (first != nullptr && probe_here(p + i, *first)) candidate |= bit;
    }
    m.lf[w] = lf;
    m.tab[w] = tab;
    m.odd[w] = odd;
    m.candidate[w] = candidate;
    m.unusual[w] = tab | odd | candidate;
  }
}

// Adds to the candidates already there, so it must follow kinds_bytes, which overwrites them.
void probe_bytes(const unsigned char *p, int words, const Probe &probe, const MaskWords &m) {
  for (int i = 0; i < words * mask_bits; ++i) {
    if (!probe_here(p + i, probe)) continue;
    m.candidate[i / mask_bits] |= std::uint64_t{1} << (i % mask_bits);
    m.unusual[i / mask_bits] |= std::uint64_t{1} << (i % mask_bits);
  }
}

#endif

void classify_kinds(const FastPath &fast, const unsigned char *p, int words, const Probe *first,
                    const MaskWords &m) {
#if defined(__x86_64__)
  if (fast.use_avx2) return kinds_avx2(p, words, first, m);
#endif
  (void)fast;
#if defined(__SSE2__)
  kinds_with_probe<Sse2>(p, words, first, m);
#else
  kinds_bytes(p, words, first, m);
#endif
}

void classify_probe(const FastPath &fast, const unsigned char *p, int words, const Probe &probe,
                    const MaskWords &m) {
#if defined(__x86_64__)
  if (fast.use_avx2) return probe_avx2(p, words, probe, m);
#endif
  (void)fast;
#if defined(__SSE2__)
  further_probe<Sse2>(p, words, probe, m);
#else
  probe_bytes(p, words, probe, m);
#endif
}

} // namespace

// Must run before classify_bytes, which reads both flags, and again whenever the prefilter
// changes.
void prepare_byte_masks(Search &search) {
  search.fast.every_byte_candidate = !search.prefilter.active;
#if defined(__x86_64__)
  search.fast.use_avx2 = !search.baseline_instructions_only && __builtin_cpu_supports("avx2");
#endif
}

// Works in whole words and then corrects the tail: a length of 130 gives 3 words, the last with 2
// bytes inside. A length of 0 gives no words, and only the closing ones are written.
void classify_bytes(Search &search, const char *data, int length) {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const int words = (length + mask_bits - 1) / mask_bits;
  const Prefilter &prefilter = search.prefilter;
  const FastPath &fast = search.fast;
  ByteMasks &m = search.fast.masks;
  const MaskWords into = words_of(m);
  // The kinds of bytes, with the first probe in the same pass.
  const bool probed = !fast.every_byte_candidate && prefilter.count > 0;
  classify_kinds(fast, p, words, probed ? &prefilter.probes[0] : nullptr, into);
  if (fast.every_byte_candidate) {
    // Without an active prefilter nothing can be ruled out, so every byte calls for the closer
    // look.
    for (int w = 0; w < words; ++w) m.candidate[w] = m.unusual[w] = ~0ull;
  } else {
    for (int i = 1; i < prefilter.count; ++i)
      classify_probe(fast, p, words, prefilter.probes[i], into);
  }
  // Past the data there is nothing but odd bytes, so no plain line runs on
  // into it.
  const int used = length % mask_bits;
  // A full last word must be left alone: with used at 0, inside would be 0 and wipe it. With used
  // at 2, inside is 3, which keeps bits 0 and 1.
  if (used != 0) {
    const std::uint64_t inside = (std::uint64_t{1} << used) - 1;
    const int last = words - 1;
    m.lf[last] &= inside;
    m.tab[last] &= inside;
    m.candidate[last] &= inside;
    m.odd[last] |= ~inside;
    m.unusual[last] |= ~inside;
  }
  // mask_from also reads the word after the one it starts in, so these words must be reset for
  // each block, or a shorter block would show bits of a longer one before it.
  for (int w = words; w < words + 3; ++w) {
    m.lf[w] = m.tab[w] = m.candidate[w] = 0;
    m.odd[w] = m.unusual[w] = ~0ull;
  }
}

// Bit k stands for p[k]. All 64 bytes are read wherever the line ends, so they must be readable,
// and the caller has to drop bits past its line. p needs no alignment.
std::uint64_t spaces_at(const char *p) {
  std::uint64_t spaces = 0;
#if defined(__SSE2__)
  const auto *q = reinterpret_cast<const unsigned char *>(p);
  for (int shift = 0; shift < mask_bits; shift += Sse2::width)
    spaces |= Sse2::bits(Sse2::eq(Sse2::load(q + shift), Sse2::set1(' '))) << shift;
#else
  for (int i = 0; i < mask_bits; ++i)
    if (p[i] == ' ') spaces |= std::uint64_t{1} << i;
#endif
  return spaces;
}

} // namespace findtxt
