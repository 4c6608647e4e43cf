/*
 * Checks how read sets are divided among threads: first how many threads are used, then which
 * half-open range of read sets each one gets.
 */
#include "read_set_blocks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The smaller of the two numbers wins, but never less than 1, even for no read sets or a negative
// limit. A mapping file forces a single thread.
TEST(ReadSetBlocks, ThreadCountIsBoundByReadSetsAndMappingFile) {
  struct {
    int max_threads, read_sets;
    bool align_file;
    int threads;
  } cases[] = {{8, 3, false, 3}, {2, 10, false, 2}, {1, 5, false, 1}, {8, 1, false, 1},
               {8, 5, true, 1},  {8, 0, false, 1},  {-2, 5, false, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(mapping_thread_count(c.max_threads, c.read_sets, c.align_file), c.threads)
        << c.max_threads << " " << c.read_sets << " " << c.align_file;
}

TEST(ReadSetBlocks, ContiguousBlocksFirstThreadsTakeTheRemainder) {
  struct {
    int read_sets, threads;
    std::vector<std::pair<int, int>> blocks;
  } cases[] = {
      {10, 3, {{0, 4}, {4, 7}, {7, 10}}},
      {5, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {7, 1, {{0, 7}}},
      {0, 1, {{0, 0}}},
      {9, 4, {{0, 3}, {3, 5}, {5, 7}, {7, 9}}},
  };
  for (const auto &c : cases) {
    std::vector<std::pair<int, int>> blocks;
    for (int t = 0; t < c.threads; t++) {
      // For 9 sets over 4 threads, 9 = 4 * 2 + 1, so thread 0 takes three.
      int first, end;
      read_set_block(c.read_sets, c.threads, t, &first, &end);
      blocks.emplace_back(first, end);
    }
    EXPECT_EQ(blocks, c.blocks) << c.read_sets << " over " << c.threads;
  }
}

}  // namespace
