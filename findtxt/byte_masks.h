// Bit masks over the reader's large block, one bit per byte: which bytes are
// LF, TAB or blanks, which no plain line holds, and where a prefilter probe
// begins.
// Made once for every block read, with vector compares, so that the fast path
// finds lines and tests them with a few operations on 64 bytes at a time.
#pragma once

#include "findtxt/plain_lines.h"

#include <cstdint>

namespace findtxt {

constexpr int mask_bits = 64; // bytes per mask word

// The masks of 64 bytes: bit k stands for byte k.
struct MaskWord {
  std::uint64_t lf;
  std::uint64_t tab;
  std::uint64_t blank;     // space or TAB
  std::uint64_t odd;       // bytes no plain line holds, and every byte past the data
  std::uint64_t candidate; // the first byte of a probe of the prefilter
};

// The words of the whole block, and beyond it the words that a look of two
// words from any byte of the block reaches.
constexpr int mask_words = large_block_size / mask_bits + 3;
extern MaskWord byte_masks[mask_words];

// Takes the prefilter as it stands for the masks to come.
void prepare_byte_masks();
// Makes the masks of the first length bytes of data (length at most
// large_block_size). Data must be readable for mask_bits + pattern_size
// bytes past length.
void classify_bytes(const char *data, int length);

// The 64 bits of one mask from byte at on: bit k stands for byte at + k.
inline std::uint64_t mask_from(std::uint64_t MaskWord::*mask, unsigned at) {
  const unsigned word = at / mask_bits;
  const unsigned shift = at % mask_bits;
  if (shift == 0) return byte_masks[word].*mask;
  return (byte_masks[word].*mask >> shift) | (byte_masks[word + 1].*mask << (mask_bits - shift));
}

} // namespace findtxt
