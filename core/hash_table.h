// Open-addressing hash table mapping a key to one 64-bit value word.
//
// Layout: buckets form ranges of 64. A range holds a 64-bit occupancy bitmap,
// its entry count and a packed array of only its occupied entries, in bucket
// order; the entry of bucket b sits at the population count of the occupied
// buckets before b in its range. Adding an entry grows that array by exactly
// one entry, so memory is 16 bytes per entry plus 24 bytes per 64 buckets.
// The table always stays under half full: when the entry count reaches half
// the buckets it is rebuilt with the smallest power of two strictly greater
// than twice the entry count (512 buckets at creation and after clearing).
//
// Key kinds, fixed at creation by the key length L: 0 (or negative) for
// NUL-terminated text, 1..8 for binary keys held by value in the key word
// (only the low L bytes count), above 8 for binary keys of L bytes held by
// reference. A key is passed as one 64-bit word: the value itself, or the
// address of the key bytes. With save_keys, text and long keys are copied at
// insertion and released with the table.
//
// HashFind changes nothing, so any number of threads may look up at once in a
// table that nobody is changing. Entry references stay valid only until the
// next insertion. Allocation failures end the process with status 1.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashEntry {
  uint64_t value;
  uint64_t key;
};

struct HashTable;

HashTable *AllocateHashTable(int key_length, bool save_keys);
HashEntry *HashFind(const HashTable *table, uint64_t key);
HashEntry *HashFindOrInsert(HashTable *table, uint64_t key, uint64_t value);
// One traversal at a time, in bucket order; nothing may be inserted meanwhile.
HashEntry *HashFirstBucket(HashTable *table);
HashEntry *HashNextBucket(HashTable *table);
void ClearHashTable(HashTable *table);
void FreeHashTable(HashTable *table);

uint64_t HashEntryCount(const HashTable *table);
uint64_t HashBucketCount(const HashTable *table);
// Bytes held by the table: entries, range bookkeeping and the table object
// (saved key copies excluded).
size_t HashMemoryBytes(const HashTable *table);
