/*
 * Fills the filter in one walk over the index. The word count stays a power of two so that words -
 * 1 can mask; once released, mask 0 leads every code to one all-ones word.
 */
#include "seed_filter.h"

#include <cstdlib>

#include "fatal.h"

const uint64_t seed_filter::everything_ = ~0ULL;
seed_filter seeds_filter;

void seed_filter::build(HashTable *index) {
  release();
  // For 1,000,000 seeds the doubling stops at 262,144 words.
  uint64_t words = 1024;
  while (words < HashEntryCount(index) / 4 && words < (1ULL << 32)) words <<= 1;
  owned_ = static_cast<uint64_t *>(xcalloc(words, sizeof(uint64_t), "seed_filter"));
  for (HashEntry *e = HashFirstBucket(index); e; e = HashNextBucket(index)) {
    const slot s = slot_of(e->key, words - 1);
    owned_[s.word] |= s.bits;
  }
  words_ = owned_;
  index_mask_ = words - 1;
}

void seed_filter::release() {
  free(owned_);
  owned_ = nullptr;
  words_ = &everything_;
  index_mask_ = 0;
}
