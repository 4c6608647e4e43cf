/*
 * Checks a table that gives each node id the number it was first inserted with, and the parser
 * that reads ids written as n plus a decimal integer. The table is compared with a
 * std::unordered_map on random ids, then taken by hand through a consecutive run, a stray id and a
 * reset. Inserting a known id must fail and hand back the number already held.
 */
#include "node_id.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

// The table against a plain map on random ids, many of them repeated,
// growing past the size it was made for.
TEST(NodeIdTable, SameAnswersAsAPlainMap) {
  std::mt19937 rng(5);
  for (size_t expected : {0, 3, 1000}) {
    node_id_table table;
    table.clear(expected);
    std::unordered_map<int, uint32_t> plain;
    for (uint32_t n = 0; n < 5000; n++) {
      // Roughly a third of the ids span the whole int range; the rest fall in -2000 to 1999, so
      // 5000 draws repeat many.
      const int id = rng() % 3 == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % 4000) - 2000;
      uint32_t existing = 0;
      const bool added = table.insert(id, n, existing);
      const auto found = plain.emplace(id, n);
      ASSERT_EQ(added, found.second);
      if (!added) {
        EXPECT_EQ(existing, found.first->second);
      }
    }
    // Runs 100 ids past both ends of the dense range, so misses are looked up as well as hits.
    for (int id = -2100; id < 2100; id++) {
      uint32_t number = 0;
      const auto p = plain.find(id);
      ASSERT_EQ(table.find(id, number), p != plain.end()) << id;
      if (p != plain.end()) {
        EXPECT_EQ(number, p->second);
      }
    }
  }
}

// Ids in steps of one are answered without being stored, until one breaks
// the run: then the ids so far are stored and found as before.
TEST(NodeIdTable, ConsecutiveIdsThenOthers) {
  node_id_table table;
  table.clear(4);
  uint32_t n = 0, existing = 0, number = 0;
  for (int id = -3; id < 40; id++) ASSERT_TRUE(table.insert(id, n++, existing));
  // Counting from -3, id 5 got number 8; n stays 43 as nothing is added.
  EXPECT_FALSE(table.insert(5, n, existing));
  EXPECT_EQ(existing, 8u);
  // 40 would come next in the run but was not inserted.
  EXPECT_FALSE(table.find(40, number));
  EXPECT_TRUE(table.insert(1000, n++, existing));
  EXPECT_FALSE(table.insert(-3, n, existing));
  EXPECT_EQ(existing, 0u);
  for (int id = -3; id < 40; id++) {
    ASSERT_TRUE(table.find(id, number));
    EXPECT_EQ(number, static_cast<uint32_t>(id + 3));
  }
  ASSERT_TRUE(table.find(1000, number));
  EXPECT_EQ(number, 43u);
  EXPECT_FALSE(table.find(41, number));
  table.clear(0);
  EXPECT_FALSE(table.find(0, number));
}

TEST(NodeId, WrittenIds) {
  // The id is compared only for node_id_read, so the other zeros are fillers.
  const struct {
    const char *text;
    node_id_status status;
    int id;
  } cases[] = {
      {"n12", node_id_read, 12},          {"n-4", node_id_read, -4},
      {"n007", node_id_read, 7},          {"n2147483647", node_id_read, 2147483647},
      {"n-2147483648", node_id_read, -2147483647 - 1},
      {"n2147483648", node_id_out_of_range, 0}, {"n99999999999999999999999", node_id_out_of_range, 0},
      {"n", node_id_malformed, 0},        {"n-", node_id_malformed, 0},
      {"x12", node_id_malformed, 0},      {"12", node_id_malformed, 0},
      {"n1 ", node_id_malformed, 0},      {"n+1", node_id_malformed, 0},
  };
  for (const auto &c : cases) {
    int id = 0;
    EXPECT_EQ(written_node_id(c.text, id), c.status) << c.text;
    if (c.status == node_id_read) {
      EXPECT_EQ(id, c.id) << c.text;
    }
  }
}

}  // namespace
