// Compact pre-check of a seed index. Most windows of most reads hold a seed
// that the reference does not have; the filter answers "absent" for nearly all
// of them with one memory access, so only the others pay for a hash-table
// lookup. It never answers "absent" for a code that was added, so lookups
// through it give exactly the results of the index alone.
//
// A blocked Bloom filter: about 16 bits per added code, two bits per code,
// both in the same 64-bit word. An unsized filter holds everything.
#pragma once

#include <cstdint>

#include "hash_table.h"

class seed_filter {
 public:
  seed_filter() = default;
  // No destructor: a filter may be shared by threads that are still running
  // when another thread ends the process.
  seed_filter(const seed_filter &) = delete;
  seed_filter &operator=(const seed_filter &) = delete;

  // An empty filter sized for about `codes` codes.
  void reset(uint64_t codes);
  void add(uint64_t code) {
    const slot s = slot_of(code, index_mask_);
    owned_[s.word] |= s.bits;
  }
  // reset() for every key of a complete index, then add() each one; nobody may
  // use the index meanwhile (its traversal is not a lookup).
  void build(HashTable *index);
  // Back to the unsized filter, which holds everything.
  void release();

  // Starts loading the word of a code, to test it a little later.
  void prefetch(uint64_t code) const { __builtin_prefetch(words_ + slot_of(code, index_mask_).word); }

  // False only when no code equal to this one was added.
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
