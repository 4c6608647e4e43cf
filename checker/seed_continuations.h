// Fragment positions whose seed only ever follows the seed before it.
//
// Position p of fragment f is marked when every occurrence (g, r) of the seed
// starting there directly follows an occurrence (g, r - 1) of the seed that
// starts at (f, p - 1). A read window found in the index at (f, q), all of
// whose fragments the read has then been tried on, is followed by a window
// that, when its new letter codes like the fragment's next letter, holds the
// seed at (f, q + 1); if that position is marked, every fragment holding it
// has been tried already, so its lookup cannot change anything and mapping
// skips it, and so on along the fragment. That is most lookups of a read that
// lies on a sequence to check.
#pragma once

#include <cstdint>

#include "hash_table.h"
#include "seed_index.h"
#include "starter.h"

class seed_continuations {
 public:
  seed_continuations() = default;
  seed_continuations(const seed_continuations &) = delete;
  seed_continuations &operator=(const seed_continuations &) = delete;

  ~seed_continuations() { release(); }

  // Marks the positions of the complete index of seeds of k letters built
  // with index_stride (only a stride of 1 indexes consecutive seeds), with
  // that many threads (0: OpenMP's default); the same marks for any number.
  void build(const HashTable *index, const couple *occurrences, starter *const *all_starters, int number_of_fragments,
             int index_stride, int k, int threads = 0);
  // Back to no position marked.
  void release();

  bool marked(int fragment, int position) const {
    if (!bits_) return false;
    const uint64_t b = first_bit_[fragment] + static_cast<uint64_t>(position);
    return (bits_[b >> 6] >> (b & 63)) & 1;
  }

 private:
  uint64_t *bits_ = nullptr;
  uint64_t *first_bit_ = nullptr;  // per fragment: the bit of its position 0
};
