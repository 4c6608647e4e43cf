#include "hash_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fatal.h"

namespace {

constexpr uint64_t kInitialBuckets = 512;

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

Range *ht_calloc_ranges(uint64_t buckets) {
  const uint64_t n = buckets / 64;
  void *p = calloc(n, sizeof(Range));
  if (!p) die("HTscalloc: Unable to allocate %lu bytes of memory\n", static_cast<unsigned long>(n * sizeof(Range)));
  return static_cast<Range *>(p);
}

// The constants of HashKeyRank's finaliser, whose steps unmix64 undoes.
constexpr uint64_t kMix1 = 0xff51afd7ed558ccdULL, kMix2 = 0xc4ceb9fe1a85ec53ULL;

constexpr uint64_t inverse_of_odd(uint64_t a) {
  uint64_t x = a;  // right to 3 bits; each Newton step doubles that
  for (int i = 0; i < 5; i++) x *= 2 - a * x;
  return x;
}

inline uint64_t mix64(uint64_t x) { return HashKeyRank(8, x); }

inline uint64_t unmix64(uint64_t x) {
  x ^= x >> 33;
  x *= inverse_of_odd(kMix2);
  x ^= x >> 33;
  x *= inverse_of_odd(kMix1);
  x ^= x >> 33;
  return x;
}

inline uint64_t low_bytes_mask(int key_length) {
  return key_length >= 8 ? ~0ULL : ((1ULL << (8 * key_length)) - 1);
}

inline int log2_of(uint64_t power_of_two) { return __builtin_ctzll(power_of_two); }

}  // namespace

struct HashTable {
  uint64_t value_mask;  // the low key_length bytes
  uint64_t entries;
  uint64_t buckets;  // power of two, multiple of 64
  int shift;         // 64 - log2(buckets): a rank's top bits give its home bucket
  Range *ranges;
  // Built in one go: the entries of every range lie here, in bucket order,
  // except those of the ranges whose arrays were allocated on their own.
  HashEntry *flat;
  uint64_t flat_count;
  uint64_t cursor_range;  // traversal cursor
  uint32_t cursor_index;
};

namespace {

inline uint64_t rank_of(const HashTable *t, uint64_t key) { return mix64(key & t->value_mask); }

inline uint64_t home_bucket(const HashTable *t, uint64_t key) { return rank_of(t, key) >> t->shift; }

inline bool same_key(const HashTable *t, uint64_t stored, uint64_t key) { return ((stored ^ key) & t->value_mask) == 0; }

inline unsigned entries_below(uint64_t bitmap, unsigned bit) {
  const uint64_t below = bit ? (bitmap & ((~0ULL) >> (64 - bit))) : 0;
  return static_cast<unsigned>(__builtin_popcountll(below));
}

inline HashEntry *entry_at(const Range &r, unsigned bit) { return &r.entries[entries_below(r.bitmap, bit)]; }

inline bool in_flat(const HashTable *t, const HashEntry *e) {
  return t->flat && e >= t->flat && e < t->flat + t->flat_count;
}

// Linear probing from the key's home bucket: visits every bucket of the table.
// Returns the entry holding the key, or null with *empty set to the first empty bucket.
HashEntry *probe(const HashTable *t, uint64_t key, uint64_t *empty) {
  const uint64_t mask = t->buckets - 1;
  uint64_t b = home_bucket(t, key);
  for (;;) {
    const Range &r = t->ranges[b >> 6];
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

// Releases every range's entry array and the ranges.
void free_entries(HashTable *t) {
  for (uint64_t i = 0; i < t->buckets / 64; i++)
    if (!in_flat(t, t->ranges[i].entries)) free(t->ranges[i].entries);
  free(t->flat);
  t->flat = nullptr;
  t->flat_count = 0;
  free(t->ranges);
  t->ranges = nullptr;
}

// Gives every range of a table built in one go an array of its own, so that
// ranges can grow one by one again.
void unflatten(HashTable *t) {
  for (uint64_t i = 0; i < t->buckets / 64; i++) {
    Range &r = t->ranges[i];
    if (!r.count || !in_flat(t, r.entries)) continue;
    HashEntry *own = static_cast<HashEntry *>(ht_malloc(r.count * sizeof(HashEntry)));
    memcpy(own, r.entries, r.count * sizeof(HashEntry));
    r.entries = own;
  }
  free(t->flat);
  t->flat = nullptr;
  t->flat_count = 0;
}

HashEntry *place(HashTable *t, uint64_t bucket, uint64_t key, uint64_t value) {
  if (t->flat) unflatten(t);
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
  const unsigned at = entries_below(r.bitmap, bit);
  memmove(&r.entries[at + 1], &r.entries[at], (r.count - at) * sizeof(HashEntry));
  r.entries[at].value = value;
  r.entries[at].key = key;
  r.bitmap |= 1ULL << bit;
  r.count++;
  return &r.entries[at];
}

// Places every entry again in a table of new_buckets buckets. Keys are all
// distinct, so a first pass finds each entry's bucket from the occupancy
// bitmaps alone; each range's array is then allocated once at its exact size
// and filled by population count, with no per-entry reallocation.
void rebuild(HashTable *t, uint64_t new_buckets) {
  const uint64_t mask = new_buckets - 1;
  const int new_shift = 64 - log2_of(new_buckets);
  Range *ranges = ht_calloc_ranges(new_buckets);
  uint64_t *bucket_of = static_cast<uint64_t *>(ht_malloc(t->entries * sizeof(uint64_t) + 1));
  const Range *old = t->ranges;
  const uint64_t old_ranges = t->buckets / 64;
  uint64_t n = 0;
  for (uint64_t i = 0; i < old_ranges; i++) {
    for (uint32_t j = 0; j < old[i].count; j++) {
      uint64_t b = rank_of(t, old[i].entries[j].key) >> new_shift;
      while ((ranges[b >> 6].bitmap >> (b & 63)) & 1) b = (b + 1) & mask;
      ranges[b >> 6].bitmap |= 1ULL << (b & 63);
      ranges[b >> 6].count++;
      bucket_of[n++] = b;
    }
  }
  for (uint64_t r = 0; r < new_buckets / 64; r++)
    if (ranges[r].count) ranges[r].entries = static_cast<HashEntry *>(ht_malloc(ranges[r].count * sizeof(HashEntry)));
  n = 0;
  for (uint64_t i = 0; i < old_ranges; i++) {
    for (uint32_t j = 0; j < old[i].count; j++) {
      const uint64_t b = bucket_of[n++];
      *entry_at(ranges[b >> 6], static_cast<unsigned>(b & 63)) = old[i].entries[j];
    }
  }
  free(bucket_of);
  free_entries(t);
  t->ranges = ranges;
  t->buckets = new_buckets;
  t->shift = new_shift;
}

HashTable *new_table(int key_length, uint64_t buckets) {
  check(key_length >= 1 && key_length <= 8, "hash table keys of 1 to 8 bytes");
  HashTable *t = static_cast<HashTable *>(ht_malloc(sizeof(HashTable)));
  t->value_mask = low_bytes_mask(key_length);
  t->entries = 0;
  t->buckets = buckets;
  t->shift = 64 - log2_of(buckets);
  t->ranges = ht_calloc_ranges(buckets);
  t->flat = nullptr;
  t->flat_count = 0;
  t->cursor_range = 0;
  t->cursor_index = 0;
  return t;
}

}  // namespace

HashTable *AllocateHashTable(int key_length) { return new_table(key_length, kInitialBuckets); }

uint64_t HashKeyOfRank(uint64_t rank) { return unmix64(rank); }

uint64_t HashBucketsFor(uint64_t entries) {
  uint64_t buckets = kInitialBuckets;
  while (entries * 2 >= buckets) buckets <<= 1;
  return buckets;
}

// Keys come in rank order, so their home buckets never decrease and linear
// probing puts each key at max(its home, the bucket after the previous key).
// The buckets are cut into parts placed by one thread each; a part's keys
// may run on into the next parts (and those of the last part round to the
// first buckets), which a short pass over the parts settles first: a part
// entered at bucket c ends at max(its own end, c + its key count).
HashTable *HashTableFromRankedEntries(int key_length, HashEntry *entries, uint64_t count, int threads) {
  HashTable *t = new_table(key_length, HashBucketsFor(count));
  const uint64_t buckets = t->buckets, ranges = buckets / 64;
  t->entries = count;
  t->flat = entries;
  t->flat_count = count;
  if (count == 0) return t;
  if (count < (1 << 16)) threads = 1;  // not worth waking threads for
  // Parts share the work out; one thread takes the buckets in one part.
  const uint64_t parts = threads > 1 ? std::min<uint64_t>(ranges, 4096) : 1;
  const uint64_t part_buckets = buckets / parts;
  const auto home = [&](uint64_t i) { return rank_of(t, entries[i].key) >> t->shift; };
  std::vector<uint64_t> first(parts + 1), own_end(parts), enter(parts);
  first[parts] = count;
#pragma omp parallel for num_threads(threads) if (threads > 1) schedule(static)
  for (uint64_t p = 0; p < parts; p++) {
    uint64_t lo = 0, hi = count;  // first key whose home is at or after the part's first bucket
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (home(mid) < p * part_buckets)
        lo = mid + 1;
      else
        hi = mid;
    }
    first[p] = lo;
  }
#pragma omp parallel for num_threads(threads) if (threads > 1) schedule(static)
  for (uint64_t p = 0; p < parts; p++) {
    uint64_t end = 0;  // one past the last bucket taken, with nothing running in
    for (uint64_t i = first[p]; i < first[p + 1]; i++) end = std::max(home(i), end) + 1;
    own_end[p] = end;
  }
  // Buckets [0, wrapped) hold the keys that ran past the last bucket.
  uint64_t wrapped = 0;
  for (;;) {
    uint64_t reach = wrapped;
    for (uint64_t p = 0; p < parts; p++) {
      enter[p] = reach;
      if (first[p + 1] > first[p]) reach = std::max(own_end[p], reach + (first[p + 1] - first[p]));
    }
    const uint64_t over = reach > buckets ? reach - buckets : 0;
    if (over == wrapped) break;
    wrapped = over;
  }
#pragma omp parallel for num_threads(threads) if (threads > 1) schedule(static)
  for (uint64_t p = 0; p < parts; p++) {
    // A part sets the bits of each range in one go; ranges shared with a
    // neighbouring part are merged atomically.
    uint64_t range = ~0ULL, bits = 0;
    const auto flush = [&] {
      if (bits) __atomic_fetch_or(&t->ranges[range].bitmap, bits, __ATOMIC_RELAXED);
    };
    uint64_t next = enter[p];
    for (uint64_t i = first[p]; i < first[p + 1]; i++) {
      const uint64_t at = std::max(home(i), next);
      next = at + 1;
      const uint64_t b = at & (buckets - 1);
      if ((b >> 6) != range) {
        flush();
        range = b >> 6;
        bits = 0;
      }
      bits |= 1ULL << (b & 63);
    }
    flush();
  }
  // Entries lie in rank order, which is bucket order but for the wrapped
  // keys at the end of the array: the ranges holding those get arrays of
  // their own.
  uint64_t before = 0;
  for (uint64_t r = 0; r < ranges; r++) {
    Range &range = t->ranges[r];
    range.count = static_cast<uint32_t>(__builtin_popcountll(range.bitmap));
    const uint64_t first_bucket = r * 64;
    if (first_bucket < wrapped) {
      const uint64_t from_end = std::min<uint64_t>(wrapped - first_bucket, 64);
      const uint64_t own = range.count - from_end;
      range.entries = static_cast<HashEntry *>(ht_malloc(range.count * sizeof(HashEntry)));
      memcpy(range.entries, entries + (count - wrapped) + first_bucket, from_end * sizeof(HashEntry));
      memcpy(range.entries + from_end, entries + before, own * sizeof(HashEntry));
      before += own;
    } else {
      range.entries = range.count ? entries + before : nullptr;
      before += range.count;
    }
  }
  return t;
}

HashEntry *HashFind(const HashTable *table, uint64_t key) {
  uint64_t empty;
  return probe(table, key, &empty);
}

void HashPrefetchRange(const HashTable *table, uint64_t key) {
  __builtin_prefetch(&table->ranges[home_bucket(table, key) >> 6]);
}

void HashPrefetchEntry(const HashTable *table, uint64_t key) {
  const uint64_t b = home_bucket(table, key);
  const Range &r = table->ranges[b >> 6];
  if (r.count) __builtin_prefetch(r.entries + std::min(entries_below(r.bitmap, static_cast<unsigned>(b & 63)), r.count - 1));
}

HashEntry *HashFindOrInsert(HashTable *table, uint64_t key, uint64_t value) {
  uint64_t empty = 0;
  if (HashEntry *e = probe(table, key, &empty)) return e;
  HashEntry *e = place(table, empty, key, value);
  table->entries++;
  if (table->entries * 2 >= table->buckets) {
    uint64_t nb = table->buckets;
    while (nb <= 2 * table->entries) nb <<= 1;
    rebuild(table, nb);
    uint64_t unused;
    e = probe(table, key, &unused);
  }
  return e;
}

HashEntry *HashFirstBucket(HashTable *table) {
  table->cursor_range = 0;
  table->cursor_index = 0;
  return HashNextBucket(table);
}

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

uint64_t HashRangeCount(const HashTable *table) { return table->buckets / 64; }

const HashEntry *HashRangeEntries(const HashTable *table, uint64_t range, uint32_t *count) {
  *count = table->ranges[range].count;
  return table->ranges[range].entries;
}

void ClearHashTable(HashTable *table) {
  free_entries(table);
  table->entries = 0;
  table->buckets = kInitialBuckets;
  table->shift = 64 - log2_of(kInitialBuckets);
  table->ranges = ht_calloc_ranges(kInitialBuckets);
  table->cursor_range = 0;
  table->cursor_index = 0;
}

void FreeHashTable(HashTable *table) {
  if (!table) return;
  ClearHashTable(table);
  free(table->ranges);
  free(table);
}

uint64_t HashEntryCount(const HashTable *table) { return table->entries; }
uint64_t HashBucketCount(const HashTable *table) { return table->buckets; }

size_t HashMemoryBytes(const HashTable *table) {
  return sizeof(HashTable) + (table->buckets / 64) * sizeof(Range) + table->entries * sizeof(HashEntry);
}
