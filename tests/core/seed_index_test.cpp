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

  int k;
  Index(const std::vector<std::string> &seqs, int k) : k(k) {
    table = hash_create_binarykey(100000);
    long n = 0;
    for_each_window(seqs, k, [&](const char *w, int, int) {
      hash_incr_kmer_count(table, w, k);
      n++;
    });
    seed_table.assign(n, couple{0, 0});
    iterate_and_fill_offsets(table);
    for_each_window(seqs, k, [&](const char *w, int s, int p) {
      hash_fill_kmer_index(table, w, k, seed_table.data(), s, p);
    });
  }
  ~Index() { FreeHashTable(table); }

  template <class F>
  static void for_each_window(const std::vector<std::string> &seqs, int k, F f) {
    for (size_t s = 0; s < seqs.size(); s++) {
      for (int p = 0; p + k <= static_cast<int>(seqs[s].size()); p++) {
        bool ok = true;
        for (int i = 0; i < k; i++) ok = ok && valid_character(seqs[s][p + i]);
        if (ok) f(seqs[s].c_str() + p, static_cast<int>(s), p);
      }
    }
  }

  std::vector<std::pair<int, int>> lookup(const char *w) const {
    uint64_t offset = 99, count = 99;
    std::vector<std::pair<int, int>> out;
    if (!get_seed_info(table, w, k, &offset, &count)) {
      EXPECT_EQ(offset, 99u);  // nothing written on a miss
      return out;
    }
    for (uint64_t i = 0; i < count; i++) out.push_back({seed_table[offset + i].seq, seed_table[offset + i].pos});
    return out;
  }
};

using Hits = std::vector<std::pair<int, int>>;

TEST(SeedIndex, WorkedExample) {
  Index idx({"ACGACG"}, 3);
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

TEST(SeedIndex, FillOrderFollowsTheVisitOrder) {
  Index idx({"TTTGGACGTAxxxACGTAGG", "CCACGTAC"}, 5);
  // ACGTA at positions 5 and 13 of sequence 0, then position 2 of sequence 1.
  EXPECT_EQ(idx.lookup("ACGTA"), (Hits{{0, 5}, {0, 13}, {1, 2}}));
  EXPECT_EQ(idx.lookup("TTTGG"), (Hits{{0, 0}}));
  // Windows holding any byte other than A, C, G, T are never indexed.
  EXPECT_EQ(idx.lookup("GTAxx"), Hits{});
}

TEST(SeedIndex, NLooksUpLikeG) {
  Index idx({"ACGTG"}, 5);
  EXPECT_EQ(idx.lookup("ACGTN"), (Hits{{0, 0}}));
}

TEST(SeedIndex, EmptyIndexReportsZero) {
  HashTable *t = hash_create_binarykey(100000);
  EXPECT_EQ(stdout_of([&] { iterate_and_fill_offsets(t, true); }), "total nb diff seeds 0  (should use 0 MB) \n");
  uint64_t o, c;
  EXPECT_EQ(get_seed_info(t, std::string(25, 'A').c_str(), 25, &o, &c), 0);
  FreeHashTable(t);
}

TEST(SeedIndex, MemoryMessageCountsSixteenBytesPerSeed) {
  HashTable *t = hash_create_binarykey(100000);
  for (uint64_t i = 0; i < 1000000; i++) HashFindOrInsert(t, i, 1);
  EXPECT_EQ(stdout_of([&] { iterate_and_fill_offsets(t, true); }),
            "total nb diff seeds 1000000  (should use 15 MB) \n");
  FreeHashTable(t);
}

TEST(SeedIndex, CountSaturates) {
  HashTable *t = hash_create_binarykey(100000);
  const uint64_t code = code_seed("ACGTA", 5);
  HashFindOrInsert(t, code, mask_nbseed - 1);
  hash_incr_kmer_count(t, "ACGTA", 5);
  hash_incr_kmer_count(t, "ACGTA", 5);
  EXPECT_EQ(HashFind(t, code)->value, mask_nbseed);
  // A full block stores nothing more.
  HashFind(t, code)->value = (3ULL << nbits_nbseeds) | mask_nbseed;
  couple table[4] = {};
  hash_fill_kmer_index(t, "ACGTA", 5, table, 1, 1);
  for (const couple &c : table) EXPECT_EQ(c.seq, 0);
  FreeHashTable(t);
}

TEST(SeedIndex, UncountedWindowFailsTheCheck) {
  HashTable *t = hash_create_binarykey(100000);
  couple table[1] = {};
  EXPECT_DEATH(hash_fill_kmer_index(t, "ACGTA", 5, table, 0, 0), "internal error: seed filled into the index was never counted");
  FreeHashTable(t);
}

}  // namespace
