/*
 * Tests a filter that may wrongly accept a code but must not reject one it was given, whether
 * codes come through add or from a hash table's keys.
 */
#include <gtest/gtest.h>

#include <random>

#include "seed_filter.h"

namespace {

TEST(SeedFilter, UnsizedHoldsEverything) {
  seed_filter f;
  EXPECT_TRUE(f.may_hold(0));
  EXPECT_TRUE(f.may_hold(123456789));
}

TEST(SeedFilter, NeverLosesAnAddedCodeAndRejectsMostOthers) {
  std::mt19937_64 rng(7);
  seed_filter f;
  f.reset(100000);
  std::vector<uint64_t> added(100000);
  for (uint64_t &c : added) f.add(c = rng() >> 14);
  for (uint64_t c : added) ASSERT_TRUE(f.may_hold(c));
  int false_positives = 0;
  // The shift leaves bits 0 to 49, so setting bit 50 makes a code that was surely not added.
  for (int i = 0; i < 100000; i++) false_positives += f.may_hold((rng() >> 14) | (1ULL << 50));
  EXPECT_LT(false_positives, 2000);  // about 16 bits per code
  f.release();
  EXPECT_TRUE(f.may_hold(1ULL << 50));
}

TEST(SeedFilter, BuildTakesEveryKeyOfAnIndex) {
  HashTable *t = AllocateHashTable(8);
  for (uint64_t k = 0; k < 5000; k++) HashFindOrInsert(t, k * 977, 0);
  seed_filter f;
  f.build(t);
  for (uint64_t k = 0; k < 5000; k++) ASSERT_TRUE(f.may_hold(k * 977));
  f.release();
  FreeHashTable(t);
}

}  // namespace
