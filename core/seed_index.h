// Seed index: a hash table from seed code to a packed seed-info word, plus a
// flat occurrence array `seed_table` in which every seed owns one block.
//
// Seed-info word: bits 0-23 the count of occurrences (saturates at
// 16,777,215), bits 24-63 the offset of the seed's first entry in seed_table.
// The index is built by build_seed_index (seed_index_builder.h); lookups
// change nothing, so any number of threads may look up at once.
#pragma once

#include <cstdint>

#include "hash_table.h"

constexpr int nbits_nbseeds = 24;
constexpr uint64_t mask_nbseed = (1ULL << nbits_nbseeds) - 1;
constexpr uint64_t mask_offset_seed = (1ULL << (64 - nbits_nbseeds)) - 1;

// The fields of a seed-info word, such as a value met while traversing the table.
inline uint64_t seed_info_count(uint64_t word) { return word & mask_nbseed; }
inline uint64_t seed_info_offset(uint64_t word) { return (word >> nbits_nbseeds) & mask_offset_seed; }

// One occurrence: sequence (node) number, then 0-based window start.
struct couple {
  int32_t seq;
  int32_t pos;
};

// Prints "total nb diff seeds %lli  (should use %lli MB) \n" for an index of
// `distinct` seeds.
void report_distinct_seeds(uint64_t distinct);
// The block of the seed of the first k letters of window.
int get_seed_info(const HashTable *table, const char *window, int k, uint64_t *offset, uint64_t *count);
// The same lookup from an already computed seed code.
int get_seed_info_code(const HashTable *table, uint64_t code, uint64_t *offset, uint64_t *count);
