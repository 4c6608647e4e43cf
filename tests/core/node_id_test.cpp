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
      const int id = rng() % 3 == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % 4000) - 2000;
      uint32_t existing = 0;
      const bool added = table.insert(id, n, existing);
      const auto found = plain.emplace(id, n);
      ASSERT_EQ(added, found.second);
      if (!added) {
        EXPECT_EQ(existing, found.first->second);
      }
    }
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

TEST(NodeId, WrittenIds) {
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
