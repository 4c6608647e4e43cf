#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nucleotide.h"
#include "seed_index.h"
#include "test_output.h"

namespace {

// Builds an index over every all-valid window of the given sequences, in the
// documented calling order.
struct Index {
  HashTable *table = nullptr;
  std::vector<couple> seed_table;

  explicit Index(const std::vector<std::string> &seqs) {
    table = hash_create_binarykey(100000);
    long n = 0;
    for_each_window(seqs, [&](const char *w, int, int) {
      hash_incr_kmer_count(table, w);
      n++;
    });
    seed_table.assign(n, couple{0, 0});
    iterate_and_fill_offsets(table);
    for_each_window(seqs, [&](const char *w, int s, int p) { hash_fill_kmer_index(table, w, seed_table.data(), s, p); });
  }
  ~Index() { FreeHashTable(table); }

  template <class F>
  static void for_each_window(const std::vector<std::string> &seqs, F f) {
    for (size_t s = 0; s < seqs.size(); s++) {
      for (int p = 0; p + size_seeds <= static_cast<int>(seqs[s].size()); p++) {
        bool ok = true;
        for (int i = 0; i < size_seeds; i++) ok = ok && valid_character(seqs[s][p + i]);
        if (ok) f(seqs[s].c_str() + p, static_cast<int>(s), p);
      }
    }
  }

  std::vector<std::pair<int, int>> lookup(const char *w) const {
    uint64_t offset = 99, count = 99;
    std::vector<std::pair<int, int>> out;
    if (!get_seed_info(table, w, &offset, &count)) {
      EXPECT_EQ(offset, 99u);  // nothing written on a miss
      return out;
    }
    for (uint64_t i = 0; i < count; i++) out.push_back({seed_table[offset + i].seq, seed_table[offset + i].pos});
    return out;
  }
};

using Hits = std::vector<std::pair<int, int>>;

class SeedIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = size_seeds;
  }
  void TearDown() override { size_seeds = saved; }
  int saved = 0;
};

TEST_F(SeedIndex, WorkedExample) {
  size_seeds = 3;
  Index idx({"ACGACG"});
  EXPECT_EQ(idx.seed_table.size(), 4u);
  EXPECT_EQ(idx.lookup("ACG"), (Hits{{0, 0}, {0, 3}}));
  EXPECT_EQ(idx.lookup("CGA"), (Hits{{0, 1}}));
  EXPECT_EQ(idx.lookup("GAC"), (Hits{{0, 2}}));
  EXPECT_EQ(idx.lookup("TTT"), Hits{});
  // Blocks tile the array: each entry belongs to exactly one seed's block.
  uint64_t total = 0;
  for (HashEntry *e = HashFirstBucket(idx.table); e; e = HashNextBucket(idx.table)) total += e->value & mask_nbseed;
  EXPECT_EQ(total, 4u);
}

TEST_F(SeedIndex, FillOrderFollowsTheVisitOrder) {
  size_seeds = 5;
  Index idx({"TTTGGACGTAxxxACGTAGG", "CCACGTAC"});
  // ACGTA at positions 5 and 13 of sequence 0, then position 2 of sequence 1.
  EXPECT_EQ(idx.lookup("ACGTA"), (Hits{{0, 5}, {0, 13}, {1, 2}}));
  EXPECT_EQ(idx.lookup("TTTGG"), (Hits{{0, 0}}));
  // Windows holding any byte other than A, C, G, T are never indexed.
  EXPECT_EQ(idx.lookup("GTAxx"), Hits{});
}

TEST_F(SeedIndex, NLooksUpLikeG) {
  size_seeds = 5;
  Index idx({"ACGTG"});
  EXPECT_EQ(idx.lookup("ACGTN"), (Hits{{0, 0}}));
}

TEST_F(SeedIndex, EmptyIndexReportsZero) {
  size_seeds = 25;
  HashTable *t = hash_create_binarykey(100000);
  EXPECT_EQ(stdout_of([&] { iterate_and_fill_offsets(t, true); }), "total nb diff seeds 0  (should use 0 MB) \n");
  uint64_t o, c;
  EXPECT_EQ(get_seed_info(t, std::string(25, 'A').c_str(), &o, &c), 0);
  FreeHashTable(t);
}

TEST_F(SeedIndex, MemoryMessageCountsSixteenBytesPerSeed) {
  size_seeds = 25;
  HashTable *t = hash_create_binarykey(100000);
  for (uint64_t i = 0; i < 1000000; i++) HashFindOrInsert(t, i, 1);
  EXPECT_EQ(stdout_of([&] { iterate_and_fill_offsets(t, true); }),
            "total nb diff seeds 1000000  (should use 15 MB) \n");
  FreeHashTable(t);
}

TEST_F(SeedIndex, CountSaturates) {
  size_seeds = 5;
  HashTable *t = hash_create_binarykey(100000);
  HashFindOrInsert(t, codeSeed("ACGTA"), mask_nbseed - 1);
  hash_incr_kmer_count(t, "ACGTA");
  hash_incr_kmer_count(t, "ACGTA");
  EXPECT_EQ(HashFind(t, codeSeed("ACGTA"))->value, mask_nbseed);
  // A full block stores nothing more.
  HashFind(t, codeSeed("ACGTA"))->value = (3ULL << nbits_nbseeds) | mask_nbseed;
  couple table[4] = {};
  hash_fill_kmer_index(t, "ACGTA", table, 1, 1);
  for (const couple &c : table) EXPECT_EQ(c.seq, 0);
  FreeHashTable(t);
}

TEST_F(SeedIndex, UncountedWindowFailsTheCheck) {
  size_seeds = 5;
  HashTable *t = hash_create_binarykey(100000);
  couple table[1] = {};
  EXPECT_DEATH(hash_fill_kmer_index(t, "ACGTA", table, 0, 0), "internal error: seed filled into the index was never counted");
  FreeHashTable(t);
}

}  // namespace
