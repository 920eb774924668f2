// Bit masks over the reader's large block, one bit per byte: which bytes are
// LF or TAB, which no plain line holds, and where a prefilter probe begins.
// Made once for every block read, with vector compares, so that the fast path
// finds lines and tests them with a few operations on 64 bytes at a time.
#pragma once

#include "common/tuning.h"
#include "findtxt/patterns.h"

#include <cstdint>

namespace findtxt {

struct Search;

constexpr int mask_bits = 64; // bytes per mask word

// The room after the largest block the fast path reads (large_block_size):
// making the masks reads up to a mask word and a probe's reach past the data.
constexpr int tail_room = mask_bits + pattern_size;

// The masks of the block, a word of 64 bits for every 64 bytes: bit k of
// word w stands for byte 64 w + k. Beyond the block come the words that a
// look of two words from any byte of the block reaches.
constexpr int mask_words = large_block_size / mask_bits + 3;
struct ByteMasks {
  std::uint64_t lf[mask_words];
  std::uint64_t unusual[mask_words]; // TAB, odd or candidate: a closer look is due
  std::uint64_t tab[mask_words];
  std::uint64_t odd[mask_words];       // bytes no plain line holds, and every byte past the data
  std::uint64_t candidate[mask_words]; // the first byte of a probe of the prefilter
};

// Takes the search's prefilter as it stands for the masks to come.
void prepare_byte_masks(Search &search);
// Makes the masks of the first length bytes of data (length at most
// large_block_size). Data must be readable for tail_room bytes past length.
void classify_bytes(Search &search, const char *data, int length);

// The spaces among the 64 bytes from p on, one bit each: made only for the
// few lines that are cut, where the last blank is looked for.
std::uint64_t spaces_at(const char *p);

// The 64 bits of one mask from byte at on: bit k stands for byte at + k.
inline std::uint64_t mask_from(const std::uint64_t *mask, unsigned at) {
  const unsigned word = at / mask_bits;
  const unsigned shift = at % mask_bits;
  if (shift == 0) return mask[word];
  return (mask[word] >> shift) | (mask[word + 1] << (mask_bits - shift));
}

} // namespace findtxt
