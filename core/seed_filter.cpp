/*
 * Sizes, fills and empties the seed filter, switching its read pointer between an allocated array
 * and a single all-ones word that lets every code pass.
 */
#include "seed_filter.h"

#include <cstdlib>

#include "fatal.h"

const uint64_t seed_filter::everything_ = ~0ULL;

void seed_filter::reset(uint64_t codes) {
  release();
  // A power of two lets a shift choose the word: 1,000,000 codes give 262,144 words and a shift of
  // 46.
  uint64_t words = 1024;
  while (words < codes / 4 && words < (1ULL << 32)) words <<= 1;
  owned_ = static_cast<uint64_t *>(xcalloc(words, sizeof(uint64_t), "seed_filter"));
  words_ = owned_;
  word_shift_ = 64 - __builtin_ctzll(words);
}

void seed_filter::build(HashTable *index) {
  reset(HashEntryCount(index));
  for (HashEntry *e = HashFirstBucket(index); e; e = HashNextBucket(index)) add(e->key);
}

void seed_filter::release() {
  free(owned_);
  owned_ = nullptr;
  words_ = &everything_;
  word_shift_ = 64;
}
