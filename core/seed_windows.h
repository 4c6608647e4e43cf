// Seed windows of a text and their codes, shared by the index builders and
// the read mappers of both programs: the rolling seed code (the code of
// code_seed, kept up to date one letter at a time), the test that a
// window holds only valid nucleotides, and the code of a seed's reverse
// complement.
#pragma once

#include <climits>
#include <cstdint>

#include "nucleotide.h"

// Mask of the letters a seed code keeps: 2k bits, or all 64 above 32 letters
// (a code keeps its seed's last 32 letters).
inline uint64_t seed_code_mask(int k) { return k >= 32 ? ~0ULL : (1ULL << (2 * k)) - 1; }

// The code of the window one letter further on: `letter` appended at the end.
inline uint64_t roll_seed_code(uint64_t code, char letter, uint64_t mask) {
  return ((code << 2) | static_cast<uint64_t>(NT2int(letter))) & mask;
}

// The code of the window one letter back: `letter` put in front of a seed of
// k letters (a code above 32 letters keeps the last 32, so their first).
inline uint64_t prepend_seed_code(uint64_t code, char letter, int k) {
  const int kept = k < 32 ? k : 32;
  return (code >> 2) | (static_cast<uint64_t>(NT2int(letter)) << (2 * kept - 2));
}

// Code of the reverse complement of a seed of k <= 32 letters: complementing
// a letter flips the high bit of its code, and the letters' order reverses.
inline uint64_t reverse_complement_code(uint64_t code, int k) {
  uint64_t x = ~code;  // every high bit flipped, and the low ones: undone below
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0f0f0f0f0f0f0f0fULL) | ((x & 0x0f0f0f0f0f0f0f0fULL) << 4);
  x = __builtin_bswap64(x);
  x ^= 0x5555555555555555ULL;  // A 0 <-> T 2 and C 1 <-> G 3 flip bit 1 only
  return x >> (64 - 2 * k);
}

// Calls visit(p, code) for every window start p in [from, to) that is a
// multiple of `stride` and whose k letters all lie in the text and are valid
// nucleotides, in increasing order, with code = code_seed(text + p, k).
// One pass over the letters: `run` counts the valid letters ending at j.
template <typename Visit>
inline void for_each_seed_window(const char *text, int length, int k, int stride, Visit visit, int from = 0,
                                 int to = INT_MAX) {
  const uint64_t mask = seed_code_mask(k);
  const int last = to < length - k + 1 ? to : length - k + 1;  // past the last start visited
  int next = (from + stride - 1) / stride * stride;           // next start to visit
  uint64_t code = 0;
  int run = 0;
  for (int j = from; next < last; j++) {
    code = roll_seed_code(code, text[j], mask);
    run = valid_character(text[j]) ? run + 1 : 0;
    if (j - k + 1 == next) {
      if (run >= k) visit(next, code);
      next += stride;
    }
  }
}
