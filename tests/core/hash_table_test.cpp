/*
 * Tests a hash table from 64-bit keys to entries with a value, and a reference table that also
 * takes text and long binary keys by address. Tables are filled by insertion or built at once from
 * entries sorted by rank, and both ways must answer alike. Lookups return pointers to the entries,
 * through which values can be changed. A traversal starts with HashFirstBucket and goes on with
 * HashNextBucket, which gets no position from the caller. The tests free the tables they make.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>
#include <string>

#include "hash_table.h"
#include "reference_seed_index.h"

namespace {

TEST(HashTable, NewTableIsEmpty) {
  HashTable *t = AllocateHashTable(8);
  EXPECT_EQ(HashEntryCount(t), 0u);
  EXPECT_EQ(HashBucketCount(t), 512u);
  EXPECT_EQ(HashFirstBucket(t), nullptr);
  EXPECT_EQ(HashFind(t, 42), nullptr);
  FreeHashTable(t);
}

TEST(HashTable, GrowsAtHalfFull) {
  HashTable *t = AllocateHashTable(8);
  // An odd factor maps different k to different 64-bit keys, so no two collide as equal. The 256th
  // key fills half of 512 buckets and doubles them; the 512th does the same at 1024.
  for (uint64_t k = 0; k < 255; k++) HashFindOrInsert(t, k * 0x9e3779b97f4a7c15ULL, k);
  EXPECT_EQ(HashBucketCount(t), 512u);
  HashFindOrInsert(t, 255 * 0x9e3779b97f4a7c15ULL, 255);
  EXPECT_EQ(HashBucketCount(t), 1024u);
  for (uint64_t k = 256; k < 512; k++) HashFindOrInsert(t, k * 0x9e3779b97f4a7c15ULL, k);
  EXPECT_EQ(HashBucketCount(t), 2048u);
  for (uint64_t k = 0; k < 512; k++) {
    HashEntry *e = HashFind(t, k * 0x9e3779b97f4a7c15ULL);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, k);
  }
  // With 2048 buckets this allows 32 groups of 24 bytes and 512 entries of 16 bytes, 8960 bytes in
  // all, plus less than 128 for the rest.
  EXPECT_EQ(HashMemoryBytes(t) - (HashBucketCount(t) / 64) * 24 - 512 * 16 < 128u, true);
  FreeHashTable(t);
}

TEST(HashTable, FindOrInsertKeepsTheOldValue) {
  HashTable *t = AllocateHashTable(8);
  HashFindOrInsert(t, 7, 100);
  HashEntry *e = HashFindOrInsert(t, 7, 999);
  EXPECT_EQ(e->value, 100u);
  e->value = 5;
  EXPECT_EQ(HashFind(t, 7)->value, 5u);
  EXPECT_EQ(HashEntryCount(t), 1u);
  FreeHashTable(t);
}

TEST(HashTable, TraversalVisitsEveryKeyOnce) {
  HashTable *t = AllocateHashTable(8);
  std::set<uint64_t> keys;
  for (uint64_t k = 1; k < 5000; k += 3) {
    keys.insert(k);
    HashFindOrInsert(t, k, 0);
    HashFindOrInsert(t, k, 1);  // repeats change nothing
  }
  // A multiset keeps repeats, so a key visited twice makes the comparison fail, which a set would
  // hide.
  std::multiset<uint64_t> seen;
  for (HashEntry *e = HashFirstBucket(t); e; e = HashNextBucket(t)) {
    seen.insert(e->key);
    e->value++;  // values may change during a traversal
  }
  EXPECT_EQ(seen, std::multiset<uint64_t>(keys.begin(), keys.end()));
  FreeHashTable(t);
}

TEST(HashTable, ShortBinaryKeysCompareTheirLowBytesOnly) {
  HashTable *t = AllocateHashTable(2);
  HashFindOrInsert(t, 0x1234, 1);
  ASSERT_NE(HashFind(t, 0xff001234), nullptr);
  EXPECT_EQ(HashFind(t, 0xff001234)->value, 1u);
  EXPECT_EQ(HashFind(t, 0x1235), nullptr);
  FreeHashTable(t);
}

TEST(ReferenceTable, SavedTextKeysSurviveTheCallersCopy) {
  reference::HashTable *t = reference::AllocateHashTable(0, true);
  char buffer[16];
  strcpy(buffer, "ACGTACGT");
  // Text keys are passed as the address of the string. Overwriting the buffer and looking up the
  // same address must miss, while equal text at another address must hit, so content decides and
  // not the pointer.
  reference::HashFindOrInsert(t, reinterpret_cast<uint64_t>(buffer), 3);
  strcpy(buffer, "TTTT");
  EXPECT_EQ(reference::HashFind(t, reinterpret_cast<uint64_t>(buffer)), nullptr);
  const char *probe = "ACGTACGT";
  HashEntry *e = reference::HashFind(t, reinterpret_cast<uint64_t>(probe));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 3u);
  reference::FreeHashTable(t);
}

TEST(ReferenceTable, LongBinaryKeysAreComparedByteByByte) {
  reference::HashTable *t = reference::AllocateHashTable(12, true);
  unsigned char a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  reference::HashFindOrInsert(t, reinterpret_cast<uint64_t>(a), 9);
  unsigned char b[12];
  memcpy(b, a, 12);
  a[0] = 0;  // the table kept its own copy
  ASSERT_NE(reference::HashFind(t, reinterpret_cast<uint64_t>(b)), nullptr);
  // Only the last byte differs, past the first eight, so a comparison of a 64-bit word alone would
  // still find the key.
  b[11] = 0;
  EXPECT_EQ(reference::HashFind(t, reinterpret_cast<uint64_t>(b)), nullptr);
  reference::FreeHashTable(t);
}

// Clearing the table, with binary keys, and the reference's with text keys
// it copied.
TEST(HashTable, ClearEmptiesAndAcceptsNewKeys) {
  HashTable *t = AllocateHashTable(8);
  // 600 keys pass half of 512 and then half of 1024, so the table has grown twice before it is
  // cleared and must shrink back.
  for (uint64_t i = 0; i < 600; i++) HashFindOrInsert(t, i * 0x9e3779b97f4a7c15ULL, i);
  EXPECT_GT(HashBucketCount(t), 512u);
  ClearHashTable(t);
  EXPECT_EQ(HashEntryCount(t), 0u);
  EXPECT_EQ(HashBucketCount(t), 512u);
  EXPECT_EQ(HashFirstBucket(t), nullptr);
  EXPECT_EQ(HashFind(t, 3 * 0x9e3779b97f4a7c15ULL), nullptr);
  HashFindOrInsert(t, 3 * 0x9e3779b97f4a7c15ULL, 1);
  EXPECT_EQ(HashEntryCount(t), 1u);
  EXPECT_EQ(HashFind(t, 3 * 0x9e3779b97f4a7c15ULL)->value, 1u);
  FreeHashTable(t);

  reference::HashTable *text = reference::AllocateHashTable(0, true);
  std::string keys[600];
  for (int i = 0; i < 600; i++) {
    keys[i] = "key" + std::to_string(i);
    reference::HashFindOrInsert(text, reinterpret_cast<uint64_t>(keys[i].c_str()), i);
  }
  EXPECT_GT(reference::HashBucketCount(text), 512u);
  reference::ClearHashTable(text);
  EXPECT_EQ(reference::HashEntryCount(text), 0u);
  EXPECT_EQ(reference::HashBucketCount(text), 512u);
  EXPECT_EQ(reference::HashFirstBucket(text), nullptr);
  EXPECT_EQ(reference::HashFind(text, reinterpret_cast<uint64_t>(keys[3].c_str())), nullptr);
  reference::HashFindOrInsert(text, reinterpret_cast<uint64_t>("new"), 1);
  EXPECT_EQ(reference::HashEntryCount(text), 1u);
  reference::FreeHashTable(text);
}

// A table built in one go from ranked keys answers like one filled by
// insertion, then takes further insertions. Ranks crowded at the top of the
// range make keys run past the last bucket and round to the first ones.
// The keys of a traversal bucket by bucket, then range by range: the same
// keys in the same order.
std::vector<uint64_t> traversal_keys(HashTable *t) {
  std::vector<uint64_t> keys;
  for (HashEntry *e = HashFirstBucket(t); e; e = HashNextBucket(t)) keys.push_back(e->key);
  return keys;
}

// Collects keys by range index instead of by traversal, which is why a const table is enough.
// Entries of one range lie next to each other.
std::vector<uint64_t> range_keys(const HashTable *t) {
  std::vector<uint64_t> keys;
  for (uint64_t r = 0; r < HashRangeCount(t); r++) {
    uint32_t count;
    const HashEntry *e = HashRangeEntries(t, r, &count);
    for (uint32_t i = 0; i < count; i++) keys.push_back(e[i].key);
  }
  return keys;
}

TEST(HashTable, BuiltInOneGoAnswersLikeOneFilledByInsertion) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 42; round++) {
    // The last rounds are large enough to be placed by parts on several
    // threads, some with keys crowded at the end that run past the last
    // bucket.
    const bool large = round >= 40;
    const uint64_t n = round == 0 ? 0 : large ? 66000 + rng() % 10000 : 1 + rng() % (round < 20 ? 300 : 20000);
    std::vector<uint64_t> ranks;
    for (uint64_t i = 0; i < n; i++) {
      const uint64_t r = rng();
      // In round 41 the first 200 ranks fall within the top 1024 values, since r >> 54 leaves 10
      // bits. In smaller rounds divisible by 3 the shift leaves 12 to 16 bits: round 3 keeps 15,
      // the top 32768 ranks.
      if (large)
        ranks.push_back(round % 2 && i < 200 ? ~0ULL - (r >> 54) : r);
      else
        ranks.push_back(round % 3 == 0 ? ~0ULL - (r >> (64 - 12 - round % 5)) : r);
    }
    // Crowded ranks repeat: round 30 has only 4096 to draw from. From here on ranks.size() is the
    // number of keys, not n.
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    // The extra byte keeps the request above zero in round 0, where malloc could otherwise return
    // null. The array is handed to HashTableFromRankedEntries and not freed here.
    HashEntry *entries = static_cast<HashEntry *>(malloc(ranks.size() * sizeof(HashEntry) + 1));
    for (size_t i = 0; i < ranks.size(); i++) {
      // The value comes first in HashEntry. It is the position in the sorted ranks, so a lookup
      // shows exactly which entry it found.
      entries[i] = HashEntry{i, HashKeyOfRank(ranks[i])};
      ASSERT_EQ(HashKeyRank(8, entries[i].key), ranks[i]);
    }
    HashTable *built = HashTableFromRankedEntries(8, entries, ranks.size(), 1 + round % 4);
    EXPECT_EQ(HashEntryCount(built), ranks.size());
    EXPECT_EQ(HashBucketCount(built), HashBucketsFor(ranks.size()));
    HashTable *filled = AllocateHashTable(8);
    for (size_t i = 0; i < ranks.size(); i++) HashFindOrInsert(filled, HashKeyOfRank(ranks[i]), i);
    EXPECT_EQ(HashBucketCount(built), HashBucketCount(filled));
    for (size_t i = 0; i < ranks.size(); i++) {
      const HashEntry *e = HashFind(built, HashKeyOfRank(ranks[i]));
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(e->value, i);
    }
    for (int i = 0; i < 500; i++) {
      const uint64_t key = rng();
      ASSERT_EQ(HashFind(built, key) == nullptr, HashFind(filled, key) == nullptr);
    }
    std::multiset<uint64_t> keys;
    for (uint64_t r : ranks) keys.insert(HashKeyOfRank(r));
    for (HashTable *t : {built, filled}) {
      const std::vector<uint64_t> in_buckets = traversal_keys(t);
      EXPECT_EQ(std::multiset<uint64_t>(in_buckets.begin(), in_buckets.end()), keys);
      EXPECT_EQ(range_keys(t), in_buckets);
    }
    // Further keys may move entries or make the table grow, and the first ones must survive that.
    // Should a random key already be present, its old value stays, so the check below still holds.
    for (uint64_t i = 0; i < 300; i++) HashFindOrInsert(built, rng(), 1000000 + i);
    for (size_t i = 0; i < ranks.size(); i++) ASSERT_EQ(HashFind(built, HashKeyOfRank(ranks[i]))->value, i);
    FreeHashTable(built);
    FreeHashTable(filled);
  }
}

}  // namespace
