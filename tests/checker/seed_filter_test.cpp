/*
 * Checks that a filter built from an index finds all of its 100000 keys and lets fewer than 5% of
 * the absent codes through.
 */
#include "seed_filter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SeedFilter, HoldsEveryKeyAndRejectsMostOthers) {
  seed_filter filter;
  EXPECT_TRUE(filter.may_hold(12345));  // empty filter: everything may be there
  HashTable *index = AllocateHashTable(8, true);
  for (uint64_t code = 0; code < 100000; code++) HashFindOrInsert(index, code * 7919, 0);
  filter.build(index);
  for (uint64_t code = 0; code < 100000; code++) ASSERT_TRUE(filter.may_hold(code * 7919)) << code;
  int false_hits = 0;
  // A multiple of 7919 plus 1 is never a key, so each hit is a false one.
  for (uint64_t code = 0; code < 100000; code++) false_hits += filter.may_hold(code * 7919 + 1);
  EXPECT_LT(false_hits, 5000);
  filter.release();
  EXPECT_TRUE(filter.may_hold(1));
  FreeHashTable(index);
}

}  // namespace
