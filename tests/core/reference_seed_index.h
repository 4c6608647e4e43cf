// The seed index as the programs first built it, kept as the reference that
// the tests compare the production builder with: a hash table whose buckets
// form ranges of 64, each with its own packed entry array that grows by one
// entry per insertion, filled by the two-pass count-then-fill protocol.
// Its table also takes the key kinds the production table no longer has:
// NUL-terminated text (key length 0) and binary keys above 8 bytes held by
// reference, passed as the address of their bytes and, with save_keys,
// copied at insertion and released with the table.
#pragma once

#include <cstdint>
#include <vector>

#include "seed_index.h"

namespace reference {

struct HashTable;
HashTable *AllocateHashTable(int key_length, bool save_keys);
HashEntry *HashFind(const HashTable *table, uint64_t key);
HashEntry *HashFindOrInsert(HashTable *table, uint64_t key, uint64_t value);
HashEntry *HashFirstBucket(HashTable *table);
void ClearHashTable(HashTable *table);
void FreeHashTable(HashTable *table);
uint64_t HashEntryCount(const HashTable *table);
uint64_t HashBucketCount(const HashTable *table);

struct Table;

Table *new_table();
void free_table(Table *table);
uint64_t entry_count(const Table *table);

// The two passes over the windows, in the order the programs visit them.
void count_window(Table *table, uint64_t code);
// Turns the counts into block offsets (in the table's bucket order).
void assign_offsets(Table *table);
void fill_window(Table *table, uint64_t code, couple *seed_table, int seq, int pos);
// 1 with the block of a code, 0 (nothing written) for an absent code.
int seed_info(const Table *table, uint64_t code, uint64_t *offset, uint64_t *count);

}  // namespace reference
