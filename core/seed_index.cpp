#include "seed_index.h"

#include <cstdio>
#include <cstdlib>

#include "fatal.h"
#include "nucleotide.h"

static inline uint64_t pack(uint64_t offset, uint64_t count) { return (offset << nbits_nbseeds) + count; }

HashTable *hash_create_binarykey(int) { return AllocateHashTable(8, true); }

void hash_incr_kmer_count(HashTable *table, const char *window, int k) {
  HashEntry *e = HashFindOrInsert(table, code_seed(window, k), 0);
  const uint64_t count = seed_info_count(e->value);
  if (count < mask_nbseed) e->value = pack(seed_info_offset(e->value), count + 1);
}

void iterate_and_fill_offsets(HashTable *table, bool report) {
  uint64_t sum = 0;
  long long walked = 0;
  for (HashEntry *e = HashFirstBucket(table); e; e = HashNextBucket(table)) {
    const uint64_t count = seed_info_count(e->value);
    e->value = pack(sum, 0);
    sum += count;
    walked++;
  }
  if (report) report_distinct_seeds(static_cast<uint64_t>(walked));
}

void report_distinct_seeds(uint64_t distinct) {
  const long long n = static_cast<long long>(distinct);
  printf("total nb diff seeds %lli  (should use %lli MB) \n", n, (n * 16) >> 20);
}

void hash_fill_kmer_index(HashTable *table, const char *window, int k, couple *seed_table, int seq, int pos) {
  HashEntry *res = HashFind(table, code_seed(window, k));
  check(res != NULL, "seed filled into the index was never counted");
  const uint64_t count = seed_info_count(res->value);
  if (count >= mask_nbseed) return;  // saturated block: later occurrences are dropped
  const uint64_t offset = seed_info_offset(res->value);
  seed_table[offset + count].seq = seq;
  seed_table[offset + count].pos = pos;
  res->value = pack(offset, count + 1);
}

int get_seed_info_code(const HashTable *table, uint64_t code, uint64_t *offset, uint64_t *count) {
  const HashEntry *e = HashFind(table, code);
  if (!e) return 0;
  *offset = seed_info_offset(e->value);
  *count = seed_info_count(e->value);
  return 1;
}

int get_seed_info(const HashTable *table, const char *window, int k, uint64_t *offset, uint64_t *count) {
  return get_seed_info_code(table, code_seed(window, k), offset, count);
}
