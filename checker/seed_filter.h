// Compact pre-check of the seed index. Most windows of most reads hold a seed
// that no fragment has; the filter answers "absent" for nearly all of them
// with one memory access, so only the others pay for a hash-table lookup.
// Lookups through the filter give exactly the results of the index alone.
//
// A blocked Bloom filter: 16 bits per distinct seed, two bits per seed, both
// in the same 64-bit word.
#pragma once

#include <cstdint>

#include "hash_table.h"

class seed_filter {
 public:
  seed_filter() = default;
  seed_filter(const seed_filter &) = delete;
  seed_filter &operator=(const seed_filter &) = delete;

  // Records every key of the complete index; nobody may use the index
  // meanwhile (its traversal is not a lookup).
  void build(HashTable *index);
  // Back to the empty filter, which holds everything. There is no destructor:
  // a fatal error on one mapping thread ends the process while the others
  // may still read the process-wide filter.
  void release();

  // Starts loading the word of a code, to test it a little later.
  void prefetch(uint64_t code) const { __builtin_prefetch(words_ + slot_of(code, index_mask_).word); }

  // False only when the index certainly does not hold the code.
  bool may_hold(uint64_t code) const {
    const slot s = slot_of(code, index_mask_);
    return (words_[s.word] & s.bits) == s.bits;
  }

 private:
  // Word and bits of a code: multiplicative hashing, whose high bits mix
  // every bit of the code.
  struct slot {
    uint64_t word, bits;
  };
  static slot slot_of(uint64_t code, uint64_t index_mask) {
    const uint64_t h = code * 0x9e3779b97f4a7c15ULL;
    return {(h >> 32) & index_mask, (1ULL << ((h >> 20) & 63)) | (1ULL << ((h >> 26) & 63))};
  }

  static const uint64_t everything_;
  const uint64_t *words_ = &everything_;
  uint64_t index_mask_ = 0;
  uint64_t *owned_ = nullptr;
};

// The filter of the process-wide seed index, built before the mapping phase.
extern seed_filter seeds_filter;
