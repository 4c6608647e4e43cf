/*
 * Looks up a seed's block of occurrences in the index, by letters or by code, and reports the
 * index's size.
 */
#include "seed_index.h"

#include <cstdio>

#include "nucleotide.h"

void report_distinct_seeds(uint64_t distinct) {
  const long long n = static_cast<long long>(distinct);
  // Counts 16 bytes per seed and rounds down: 1,000,000 seeds print 15 MB.
  printf("total nb diff seeds %lli  (should use %lli MB) \n", n, (n * 16) >> 20);
}

int get_seed_info_code(const HashTable *table, uint64_t code, uint64_t *offset, uint64_t *count) {
  const HashEntry *e = HashFind(table, code);
  // On a miss, offset and count keep their old values, so callers must test the result first.
  if (!e) return 0;
  *offset = seed_info_offset(e->value);
  *count = seed_info_count(e->value);
  return 1;
}

int get_seed_info(const HashTable *table, const char *window, int k, uint64_t *offset, uint64_t *count) {
  return get_seed_info_code(table, code_seed(window, k), offset, count);
}
