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
// Keys are binary, of 1 to 8 bytes fixed at creation, held by value in the
// key word; only their low bytes count. A key's home bucket is the top bits
// of its rank, a bijective mix of the key, and probing is linear. A table built in one go from keys listed in
// rank order (HashTableFromRankedEntries) keeps all its entries in one flat
// array, in bucket order, with no per-range allocation; its first insertion
// gives every range its own array again.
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

// An empty table of keys of key_length bytes (1 to 8).
HashTable *AllocateHashTable(int key_length);

// Rank of a binary key of 1 to 8 bytes (only its low key_length bytes
// count): a strong 64-bit finaliser (from MurmurHash3) whose every step is
// invertible, so distinct keys have distinct ranks and consecutive seed codes
// spread evenly. HashKeyOfRank inverts it.
inline uint64_t HashKeyRank(int key_length, uint64_t key) {
  uint64_t x = key_length >= 8 ? key : key & ((1ULL << (8 * key_length)) - 1);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}
uint64_t HashKeyOfRank(uint64_t rank);
// The bucket count a table reaches when `entries` distinct keys are inserted
// one by one into a new table.
uint64_t HashBucketsFor(uint64_t entries);
// A table of binary keys of 1 to 8 bytes holding exactly these entries, whose
// keys are distinct and listed in increasing rank order; it takes the array
// (malloc family) as its own. Lookups, traversal and counts are those of a
// table filled by inserting the same entries; the buckets are placed by up to
// `threads` threads, with the same result for any number.
HashTable *HashTableFromRankedEntries(int key_length, HashEntry *entries, uint64_t count, int threads);
HashEntry *HashFind(const HashTable *table, uint64_t key);
// Batched lookups: HashPrefetchRange a few lookups ahead loads the range of
// a key's home bucket, HashPrefetchEntry (once that range is loaded) its
// entry array; neither changes anything.
void HashPrefetchRange(const HashTable *table, uint64_t key);
void HashPrefetchEntry(const HashTable *table, uint64_t key);
HashEntry *HashFindOrInsert(HashTable *table, uint64_t key, uint64_t value);
// One traversal at a time, in bucket order; nothing may be inserted meanwhile.
HashEntry *HashFirstBucket(HashTable *table);
HashEntry *HashNextBucket(HashTable *table);
// The table's entries range by range, in bucket order, for traversals that
// look at each entry and nothing else (any number at once, parts of ranges
// on different threads): range r (below HashRangeCount) holds *count entries
// from the one returned.
uint64_t HashRangeCount(const HashTable *table);
const HashEntry *HashRangeEntries(const HashTable *table, uint64_t range, uint32_t *count);
void ClearHashTable(HashTable *table);
void FreeHashTable(HashTable *table);

uint64_t HashEntryCount(const HashTable *table);
uint64_t HashBucketCount(const HashTable *table);
// Bytes held by the table: entries, range bookkeeping and the table object.
size_t HashMemoryBytes(const HashTable *table);
