#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "hash_table.h"

namespace {

TEST(HashTable, NewTableIsEmpty) {
  HashTable *t = AllocateHashTable(8, true);
  EXPECT_EQ(HashEntryCount(t), 0u);
  EXPECT_EQ(HashBucketCount(t), 512u);
  EXPECT_EQ(HashFirstBucket(t), nullptr);
  EXPECT_EQ(HashFind(t, 42), nullptr);
  FreeHashTable(t);
}

TEST(HashTable, GrowsAtHalfFull) {
  HashTable *t = AllocateHashTable(8, true);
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
  EXPECT_EQ(HashMemoryBytes(t) - (HashBucketCount(t) / 64) * 24 - 512 * 16 < 128u, true);
  FreeHashTable(t);
}

TEST(HashTable, FindOrInsertKeepsTheOldValue) {
  HashTable *t = AllocateHashTable(8, true);
  HashFindOrInsert(t, 7, 100);
  HashEntry *e = HashFindOrInsert(t, 7, 999);
  EXPECT_EQ(e->value, 100u);
  e->value = 5;
  EXPECT_EQ(HashFind(t, 7)->value, 5u);
  EXPECT_EQ(HashEntryCount(t), 1u);
  FreeHashTable(t);
}

TEST(HashTable, TraversalVisitsEveryKeyOnce) {
  HashTable *t = AllocateHashTable(8, true);
  std::set<uint64_t> keys;
  for (uint64_t k = 1; k < 5000; k += 3) {
    keys.insert(k);
    HashFindOrInsert(t, k, 0);
    HashFindOrInsert(t, k, 1);  // repeats change nothing
  }
  std::multiset<uint64_t> seen;
  for (HashEntry *e = HashFirstBucket(t); e; e = HashNextBucket(t)) {
    seen.insert(e->key);
    e->value++;  // values may change during a traversal
  }
  EXPECT_EQ(seen, std::multiset<uint64_t>(keys.begin(), keys.end()));
  FreeHashTable(t);
}

TEST(HashTable, ShortBinaryKeysCompareTheirLowBytesOnly) {
  HashTable *t = AllocateHashTable(2, true);
  HashFindOrInsert(t, 0x1234, 1);
  ASSERT_NE(HashFind(t, 0xff001234), nullptr);
  EXPECT_EQ(HashFind(t, 0xff001234)->value, 1u);
  EXPECT_EQ(HashFind(t, 0x1235), nullptr);
  FreeHashTable(t);
}

TEST(HashTable, SavedTextKeysSurviveTheCallersCopy) {
  HashTable *t = AllocateHashTable(0, true);
  char buffer[16];
  strcpy(buffer, "ACGTACGT");
  HashFindOrInsert(t, reinterpret_cast<uint64_t>(buffer), 3);
  strcpy(buffer, "TTTT");
  EXPECT_EQ(HashFind(t, reinterpret_cast<uint64_t>(buffer)), nullptr);
  const char *probe = "ACGTACGT";
  HashEntry *e = HashFind(t, reinterpret_cast<uint64_t>(probe));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 3u);
  FreeHashTable(t);
}

TEST(HashTable, LongBinaryKeysAreComparedByteByByte) {
  HashTable *t = AllocateHashTable(12, true);
  unsigned char a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  HashFindOrInsert(t, reinterpret_cast<uint64_t>(a), 9);
  unsigned char b[12];
  memcpy(b, a, 12);
  a[0] = 0;  // the table kept its own copy
  ASSERT_NE(HashFind(t, reinterpret_cast<uint64_t>(b)), nullptr);
  b[11] = 0;
  EXPECT_EQ(HashFind(t, reinterpret_cast<uint64_t>(b)), nullptr);
  FreeHashTable(t);
}

TEST(HashTable, ClearEmptiesAndAcceptsNewKeys) {
  HashTable *t = AllocateHashTable(0, true);
  std::string keys[600];
  for (int i = 0; i < 600; i++) {
    keys[i] = "key" + std::to_string(i);
    HashFindOrInsert(t, reinterpret_cast<uint64_t>(keys[i].c_str()), i);
  }
  EXPECT_GT(HashBucketCount(t), 512u);
  ClearHashTable(t);
  EXPECT_EQ(HashEntryCount(t), 0u);
  EXPECT_EQ(HashBucketCount(t), 512u);
  EXPECT_EQ(HashFirstBucket(t), nullptr);
  EXPECT_EQ(HashFind(t, reinterpret_cast<uint64_t>(keys[3].c_str())), nullptr);
  HashFindOrInsert(t, reinterpret_cast<uint64_t>("new"), 1);
  EXPECT_EQ(HashEntryCount(t), 1u);
  FreeHashTable(t);
}

}  // namespace
