/*
 * Maps seed codes to blocks of positions through a hash table that packs its entries. A key is
 * hashed to a bucket, probe walks on from there, and a bitmap per range of 64 buckets turns a
 * bucket number into an index in that range's array. The index on top needs a fixed order of
 * calls: count_window for each window, assign_offsets once, then fill_window for the same windows,
 * after which seed_info gives the finished blocks. Running out of memory ends the program.
 */
#include "reference_seed_index.h"

#include <cstdlib>
#include <cstring>

#include "fatal.h"

namespace reference {

// Declared ahead of the production function of the same name.
HashEntry *HashNextBucket(HashTable *table);

namespace {

// Has to be a power of two for the probe mask and a multiple of 64 for whole ranges; 512 buckets
// make 8 ranges.
constexpr uint64_t kInitialBuckets = 512;

// Bit b of bitmap is set when bucket b of the range is occupied. count equals the number of set
// bits, and entries holds that many entries in bucket order, or is null when there are none.
struct Range {
  uint64_t bitmap;
  uint32_t count;
  HashEntry *entries;
};

[[noreturn]] void die(const char *fmt, unsigned long bytes) { fatal(1, fmt, bytes); }

void *ht_malloc(size_t bytes) {
  void *p = malloc(bytes);
  if (!p) die("HTsmalloc: Unable to allocate %lu bytes of memory\n", bytes);
  return p;
}

// Zeroed memory is a valid empty range: no bits, no count and a null array, which free accepts.
Range *ht_calloc_ranges(uint64_t buckets) {
  const uint64_t n = buckets / 64;
  void *p = calloc(n, sizeof(Range));
  if (!p) die("HTscalloc: Unable to allocate %lu bytes of memory\n", static_cast<unsigned long>(n * sizeof(Range)));
  return static_cast<Range *>(p);
}

// Strong 64-bit finaliser (from MurmurHash3): every input bit affects every
// output bit, so consecutive seed codes spread over a power-of-two table.
inline uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

inline uint64_t fnv1a(const unsigned char *p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}

}  // namespace

struct HashTable {
  int key_length;  // 0 text, 1..8 by value, > 8 by reference
  bool save_keys;
  uint64_t value_mask;  // low key_length bytes for keys of 1..8 bytes
  uint64_t entries;
  uint64_t buckets;  // power of two, multiple of 64
  Range *ranges;
  uint64_t cursor_range;  // traversal cursor
  uint32_t cursor_index;
};

namespace {

// Keys of 1 to 8 bytes are masked first, so bits above the key length do not matter: with length
// 2, 0x10005 and 0x5 are the same key. same_key has to ignore the same bits, or equal keys could
// be stored twice.
inline uint64_t hash_key(const HashTable *t, uint64_t key) {
  if (t->key_length == 0) {
    const char *s = reinterpret_cast<const char *>(key);
    return mix64(fnv1a(reinterpret_cast<const unsigned char *>(s), strlen(s)));
  }
  if (t->key_length <= 8) return mix64(key & t->value_mask);
  return mix64(fnv1a(reinterpret_cast<const unsigned char *>(key), static_cast<size_t>(t->key_length)));
}

inline bool same_key(const HashTable *t, uint64_t stored, uint64_t key) {
  if (t->key_length == 0) return strcmp(reinterpret_cast<const char *>(stored), reinterpret_cast<const char *>(key)) == 0;
  if (t->key_length <= 8) return ((stored ^ key) & t->value_mask) == 0;
  return memcmp(reinterpret_cast<const void *>(stored), reinterpret_cast<const void *>(key),
                static_cast<size_t>(t->key_length)) == 0;
}

inline bool key_is_reference(const HashTable *t) { return t->key_length == 0 || t->key_length > 8; }

// The index is the number of occupied buckets below this one. With bits 0, 3 and 5 set, bucket 5
// has two below it and is entries[2]. Bit 0 is handled apart because a shift by 64 is undefined.
inline HashEntry *entry_at(Range &r, unsigned bit) {
  const uint64_t below = bit ? (r.bitmap & ((~0ULL) >> (64 - bit))) : 0;
  return &r.entries[__builtin_popcountll(below)];
}

// Linear probing from the key's home bucket: visits every bucket of the table.
// Returns the entry holding the key, or null with *empty set to the first empty bucket.
HashEntry *probe(const HashTable *t, uint64_t key, uint64_t *empty) {
  // The loop ends at an empty bucket, so there must be one: HashFindOrInsert enlarges the table as
  // soon as it is half full. The mask wraps the last bucket to the first.
  const uint64_t mask = t->buckets - 1;
  uint64_t b = hash_key(t, key) & mask;
  for (;;) {
    Range &r = t->ranges[b >> 6];
    const unsigned bit = static_cast<unsigned>(b & 63);
    if (!((r.bitmap >> bit) & 1)) {
      *empty = b;
      return nullptr;
    }
    HashEntry *e = entry_at(r, bit);
    if (same_key(t, e->key, key)) return e;
    b = (b + 1) & mask;
  }
}

// The bucket must be the empty one that probe reported for this key. Growing the array may move it
// and shifts later entries, so pointers to entries of this range do not survive the call.
HashEntry *place(HashTable *t, uint64_t bucket, uint64_t key, uint64_t value) {
  Range &r = t->ranges[bucket >> 6];
  const unsigned bit = static_cast<unsigned>(bucket & 63);
  if (r.count == 0) {
    r.entries = static_cast<HashEntry *>(ht_malloc(sizeof(HashEntry)));
  } else {
    const size_t bytes = (r.count + 1) * sizeof(HashEntry);
    void *p = realloc(r.entries, bytes);
    if (!p) die("HTsrealloc: Unable to reallocate %lu bytes of memory\n", bytes);
    r.entries = static_cast<HashEntry *>(p);
  }
  const uint64_t below = bit ? (r.bitmap & ((~0ULL) >> (64 - bit))) : 0;
  const unsigned at = static_cast<unsigned>(__builtin_popcountll(below));
  // Opens a gap at the new index; the regions overlap, hence memmove. r.count is still the old
  // count here, so exactly the entries from that index on are moved.
  memmove(&r.entries[at + 1], &r.entries[at], (r.count - at) * sizeof(HashEntry));
  r.entries[at].value = value;
  r.entries[at].key = key;
  r.bitmap |= 1ULL << bit;
  r.count++;
  return &r.entries[at];
}

void free_ranges(Range *ranges, uint64_t buckets) {
  for (uint64_t i = 0; i < buckets / 64; i++) free(ranges[i].entries);
  free(ranges);
}

// Places every entry again in a table of new_buckets buckets. Keys are all
// distinct, so a first pass finds each entry's bucket from the occupancy
// bitmaps alone; each range's array is then allocated once at its exact size
// and filled by population count, with no per-entry reallocation.
void rebuild(HashTable *t, uint64_t new_buckets) {
  Range *old = t->ranges;
  const uint64_t old_buckets = t->buckets;
  const uint64_t mask = new_buckets - 1;
  Range *ranges = ht_calloc_ranges(new_buckets);
  // The extra byte keeps the request above zero, since malloc(0) may return null and would be
  // taken for a failure.
  uint64_t *bucket_of = static_cast<uint64_t *>(ht_malloc(t->entries * sizeof(uint64_t) + 1));
  uint64_t n = 0;
  for (uint64_t i = 0; i < old_buckets / 64; i++) {
    for (uint32_t j = 0; j < old[i].count; j++) {
      uint64_t b = hash_key(t, old[i].entries[j].key) & mask;
      while ((ranges[b >> 6].bitmap >> (b & 63)) & 1) b = (b + 1) & mask;
      ranges[b >> 6].bitmap |= 1ULL << (b & 63);
      ranges[b >> 6].count++;
      bucket_of[n++] = b;
    }
  }
  for (uint64_t r = 0; r < new_buckets / 64; r++)
    if (ranges[r].count) ranges[r].entries = static_cast<HashEntry *>(ht_malloc(ranges[r].count * sizeof(HashEntry)));
  // The second pass visits the old entries in the same order as the first, which is what matches
  // bucket_of[n] to its entry. It can start only now, because entry_at gives final indexes once
  // the bitmaps are complete.
  n = 0;
  for (uint64_t i = 0; i < old_buckets / 64; i++) {
    for (uint32_t j = 0; j < old[i].count; j++) {
      const uint64_t b = bucket_of[n++];
      *entry_at(ranges[b >> 6], static_cast<unsigned>(b & 63)) = old[i].entries[j];
    }
  }
  free(bucket_of);
  // Saved keys now belong to the new entries, whose pointers were copied, so the old arrays are
  // freed without them.
  free_ranges(old, old_buckets);
  t->ranges = ranges;
  t->buckets = new_buckets;
}

}  // namespace

HashTable *AllocateHashTable(int key_length, bool save_keys) {
  HashTable *t = static_cast<HashTable *>(ht_malloc(sizeof(HashTable)));
  t->key_length = key_length < 0 ? 0 : key_length;
  t->save_keys = save_keys;
  // For length 3 the mask is 0xffffff. From 8 on the shift would be 64 or more, which is
  // undefined, so the full mask is set directly.
  t->value_mask = t->key_length >= 8 ? ~0ULL : ((1ULL << (8 * t->key_length)) - 1);
  t->entries = 0;
  t->buckets = kInitialBuckets;
  t->ranges = ht_calloc_ranges(kInitialBuckets);
  t->cursor_range = 0;
  t->cursor_index = 0;
  return t;
}

HashEntry *HashFind(const HashTable *table, uint64_t key) {
  uint64_t empty;
  return probe(table, key, &empty);
}

// The value is stored for a new key only; an existing entry is returned unchanged. The pointer
// holds until the next insertion. Without save_keys, the bytes of a key held by reference must
// outlive the table.
HashEntry *HashFindOrInsert(HashTable *table, uint64_t key, uint64_t value) {
  uint64_t empty = 0;
  if (HashEntry *e = probe(table, key, &empty)) return e;
  uint64_t stored = key;
  if (table->save_keys && key_is_reference(table)) {
    const size_t n = table->key_length == 0 ? strlen(reinterpret_cast<const char *>(key)) + 1
                                            : static_cast<size_t>(table->key_length);
    void *copy = ht_malloc(n);
    memcpy(copy, reinterpret_cast<const void *>(key), n);
    stored = reinterpret_cast<uint64_t>(copy);
  }
  HashEntry *e = place(table, empty, stored, value);
  table->entries++;
  // The 256th entry makes 512 buckets half full; 512 <= 512 doubles once, giving 1024. rebuild
  // frees the arrays that e points into, so the entry has to be looked up again.
  if (table->entries * 2 >= table->buckets) {
    uint64_t nb = table->buckets;
    while (nb <= 2 * table->entries) nb <<= 1;
    rebuild(table, nb);
    uint64_t unused;
    e = probe(table, stored, &unused);
  }
  return e;
}

HashEntry *HashFirstBucket(HashTable *table) {
  table->cursor_range = 0;
  table->cursor_index = 0;
  return HashNextBucket(table);
}

// Walks the ranges in order and the packed entries within each, so the order follows the hash and
// the table size, not the insertions. The cursor is part of the table: one traversal at a time,
// with no insertion in between.
HashEntry *HashNextBucket(HashTable *table) {
  const uint64_t nranges = table->buckets / 64;
  while (table->cursor_range < nranges) {
    Range &r = table->ranges[table->cursor_range];
    if (table->cursor_index < r.count) return &r.entries[table->cursor_index++];
    table->cursor_range++;
    table->cursor_index = 0;
  }
  return nullptr;
}

void ClearHashTable(HashTable *table) {
  // Key copies are reachable only through the entries, so they are freed before the arrays.
  if (table->save_keys && key_is_reference(table)) {
    for (uint64_t i = 0; i < table->buckets / 64; i++)
      for (uint32_t j = 0; j < table->ranges[i].count; j++) free(reinterpret_cast<void *>(table->ranges[i].entries[j].key));
  }
  free_ranges(table->ranges, table->buckets);
  table->entries = 0;
  table->buckets = kInitialBuckets;
  table->ranges = ht_calloc_ranges(kInitialBuckets);
  table->cursor_range = 0;
  table->cursor_index = 0;
}

void FreeHashTable(HashTable *table) {
  if (!table) return;
  ClearHashTable(table);
  // ClearHashTable leaves a new empty array behind, which still has to be freed.
  free(table->ranges);
  free(table);
}

uint64_t HashEntryCount(const HashTable *table) { return table->entries; }
uint64_t HashBucketCount(const HashTable *table) { return table->buckets; }

// Copies of saved keys are not counted.
size_t HashMemoryBytes(const HashTable *table) {
  return sizeof(HashTable) + (table->buckets / 64) * sizeof(Range) + table->entries * sizeof(HashEntry);
}

struct Table {
  HashTable *hash;
};

// Codes are 8-byte keys held by value, so save_keys copies nothing here.
Table *new_table() { return new Table{AllocateHashTable(8, true)}; }
void free_table(Table *table) {
  FreeHashTable(table->hash);
  delete table;
}
uint64_t entry_count(const Table *table) { return HashEntryCount(table->hash); }

namespace {
// The count sits in the low nbits_nbseeds bits and the offset above them. A count too large for
// its bits would carry into the offset, which is why the callers stop at mask_nbseed.
inline uint64_t pack(uint64_t offset, uint64_t count) { return (offset << nbits_nbseeds) + count; }
}  // namespace

// A new code enters with 0 and is raised to 1 at once. The count stays at mask_nbseed when it gets
// there.
void count_window(Table *table, uint64_t code) {
  HashEntry *e = HashFindOrInsert(table->hash, code, 0);
  const uint64_t count = seed_info_count(e->value);
  if (count < mask_nbseed) e->value = pack(seed_info_offset(e->value), count + 1);
}

// Running sums: counts of 2, 3 and 1 become offsets 0, 2 and 5. The counts return to 0 because
// fill_window uses them as the next free place in each block. Only values change, so the traversal
// is not disturbed.
void assign_offsets(Table *table) {
  uint64_t sum = 0;
  for (HashEntry *e = HashFirstBucket(table->hash); e; e = HashNextBucket(table->hash)) {
    const uint64_t count = seed_info_count(e->value);
    e->value = pack(sum, 0);
    sum += count;
  }
}

// Must see the same windows as the counting pass: an uncounted code aborts, and extra windows of a
// counted one would run into the next block. seed_table needs room for the sum of the counts. With
// offset 5 and count 2, the pair goes to place 7.
void fill_window(Table *table, uint64_t code, couple *seed_table, int seq, int pos) {
  HashEntry *e = HashFind(table->hash, code);
  if (!e) abort();
  const uint64_t count = seed_info_count(e->value);
  // The same bound as in count_window, so windows beyond it have no place reserved and are left
  // out.
  if (count >= mask_nbseed) return;
  const uint64_t offset = seed_info_offset(e->value);
  seed_table[offset + count] = couple{seq, pos};
  e->value = pack(offset, count + 1);
}

int seed_info(const Table *table, uint64_t code, uint64_t *offset, uint64_t *count) {
  const HashEntry *e = HashFind(table->hash, code);
  if (!e) return 0;
  *offset = seed_info_offset(e->value);
  *count = seed_info_count(e->value);
  return 1;
}

}  // namespace reference
