// Compact pre-check of a seed index. Most windows of most reads hold a seed
// that the reference does not have; the filter answers "absent" for nearly all
// of them with one memory access, so only the others pay for a hash-table
// lookup. It never answers "absent" for a code that was added, so lookups
// through it give exactly the results of the index alone.
//
// A blocked Bloom filter: about 16 bits per added code, two bits per code,
// both in the same 64-bit word. A code's word is given by the top bits of its
// rank in the hash table (HashKeyRank), so the codes of one part of an index
// built by parts of ranks fill one slice of words of their own. An unsized
// filter holds everything.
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
    const slot s = slot_of(code, word_shift_);
    owned_[s.word] |= s.bits;
  }
  // log2 of the number of words: the rank bits that choose a word.
  int word_bits() const { return 64 - word_shift_; }
  // reset() for every key of a complete index, then add() each one; nobody may
  // use the index meanwhile (its traversal is not a lookup).
  void build(HashTable *index);
  // Back to the unsized filter, which holds everything.
  void release();

  // Starts loading the word of a code, to test it a little later.
  void prefetch(uint64_t code) const { __builtin_prefetch(words_ + slot_of(code, word_shift_).word); }

  // False only when no code equal to this one was added.
  bool may_hold(uint64_t code) const {
    const slot s = slot_of(code, word_shift_);
    return (words_[s.word] & s.bits) == s.bits;
  }

 private:
  // Word and bits of a code: the word from the top bits of its rank (at most
  // 32 of them), the bits from bits 20 to 31.
  struct slot {
    uint64_t word, bits;
  };
  static slot slot_of(uint64_t code, int word_shift) {
    const uint64_t h = HashKeyRank(8, code);
    // A shift of 64 (the unsized filter) would be undefined: take word 0.
    return {word_shift < 64 ? h >> word_shift : 0, (1ULL << ((h >> 20) & 63)) | (1ULL << ((h >> 26) & 63))};
  }

  static const uint64_t everything_;
  const uint64_t *words_ = &everything_;
  int word_shift_ = 64;
  uint64_t *owned_ = nullptr;
};
