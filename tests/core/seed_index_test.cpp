#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nucleotide.h"
#include "reference_seed_index.h"
#include "seed_index.h"
#include "seed_index_builder.h"
#include "test_output.h"

namespace {

using Hits = std::vector<std::pair<int, int>>;

// The index of every all-valid window of k letters of the sequences, as the
// programs build it and looked up by window text.
struct Index {
  built_seed_index built;
  int k;

  Index(const std::vector<std::string> &seqs, int k) : k(k) {
    std::vector<seed_text> texts;
    for (const std::string &s : seqs) texts.push_back({s.c_str(), static_cast<int>(s.size())});
    built = build_seed_index(texts, k, 1, 2);
  }
  ~Index() {
    FreeHashTable(built.table);
    free(built.occurrences);
  }

  Hits lookup(const char *w) const {
    uint64_t offset = 99, count = 99;
    Hits out;
    if (!get_seed_info(built.table, w, k, &offset, &count)) {
      EXPECT_EQ(offset, 99u);  // nothing written on a miss
      EXPECT_EQ(count, 99u);
      return out;
    }
    for (uint64_t i = 0; i < count; i++)
      out.push_back({built.occurrences[offset + i].seq, built.occurrences[offset + i].pos});
    return out;
  }
};

// The reference's two passes over the same windows, in the documented order:
// count every window, assign the offsets, fill every window again.
struct ReferenceIndex {
  reference::Table *table = reference::new_table();
  std::vector<couple> seed_table;
  int k;

  ReferenceIndex(const std::vector<std::string> &seqs, int k) : k(k) {
    long n = 0;
    for_each_window(seqs, [&](const char *w, int, int) {
      reference::count_window(table, code_seed(w, k));
      n++;
    });
    seed_table.assign(n, couple{0, 0});
    reference::assign_offsets(table);
    for_each_window(seqs, [&](const char *w, int s, int p) {
      reference::fill_window(table, code_seed(w, k), seed_table.data(), s, p);
    });
  }
  ~ReferenceIndex() { reference::free_table(table); }

  template <class F>
  void for_each_window(const std::vector<std::string> &seqs, F f) const {
    for (size_t s = 0; s < seqs.size(); s++) {
      for (int p = 0; p + k <= static_cast<int>(seqs[s].size()); p++) {
        bool ok = true;
        for (int i = 0; i < k; i++) ok = ok && valid_character(seqs[s][p + i]);
        if (ok) f(seqs[s].c_str() + p, static_cast<int>(s), p);
      }
    }
  }

  Hits lookup(const char *w) const {
    uint64_t offset = 99, count = 99;
    Hits out;
    if (!reference::seed_info(table, code_seed(w, k), &offset, &count)) {
      EXPECT_EQ(offset, 99u);
      return out;
    }
    for (uint64_t i = 0; i < count; i++) out.push_back({seed_table[offset + i].seq, seed_table[offset + i].pos});
    return out;
  }
};

// Both ways of building give these blocks.
template <typename Built>
class SeedIndex : public ::testing::Test {};
using BuildWays = ::testing::Types<Index, ReferenceIndex>;
TYPED_TEST_SUITE(SeedIndex, BuildWays);

TYPED_TEST(SeedIndex, WorkedExample) {
  TypeParam idx({"ACGACG"}, 3);
  EXPECT_EQ(idx.lookup("ACG"), (Hits{{0, 0}, {0, 3}}));
  EXPECT_EQ(idx.lookup("CGA"), (Hits{{0, 1}}));
  EXPECT_EQ(idx.lookup("GAC"), (Hits{{0, 2}}));
  EXPECT_EQ(idx.lookup("TTT"), Hits{});
}

TYPED_TEST(SeedIndex, FillOrderFollowsTheVisitOrder) {
  TypeParam idx({"TTTGGACGTAxxxACGTAGG", "CCACGTAC"}, 5);
  // ACGTA at positions 5 and 13 of sequence 0, then position 2 of sequence 1.
  EXPECT_EQ(idx.lookup("ACGTA"), (Hits{{0, 5}, {0, 13}, {1, 2}}));
  EXPECT_EQ(idx.lookup("TTTGG"), (Hits{{0, 0}}));
  // Windows holding any byte other than A, C, G, T are never indexed.
  EXPECT_EQ(idx.lookup("GTAxx"), Hits{});
}

TYPED_TEST(SeedIndex, NLooksUpLikeG) {
  TypeParam idx({"ACGTG"}, 5);
  EXPECT_EQ(idx.lookup("ACGTN"), (Hits{{0, 0}}));
}

TEST(SeedIndexBlocks, TileTheOccurrenceArray) {
  Index idx({"ACGACG"}, 3);
  EXPECT_EQ(idx.built.windows, 4u);
  // Each entry belongs to exactly one seed's block.
  uint64_t total = 0;
  std::vector<bool> taken(4, false);
  for (HashEntry *e = HashFirstBucket(idx.built.table); e; e = HashNextBucket(idx.built.table)) {
    total += seed_info_count(e->value);
    for (uint64_t i = 0; i < seed_info_count(e->value); i++) {
      const uint64_t at = seed_info_offset(e->value) + i;
      ASSERT_LT(at, 4u);
      EXPECT_FALSE(taken[at]);
      taken[at] = true;
    }
  }
  EXPECT_EQ(total, 4u);
}

TEST(SeedIndexReport, SixteenBytesPerDistinctSeed) {
  EXPECT_EQ(stdout_of([] { report_distinct_seeds(0); }), "total nb diff seeds 0  (should use 0 MB) \n");
  EXPECT_EQ(stdout_of([] { report_distinct_seeds(1000000); }), "total nb diff seeds 1000000  (should use 15 MB) \n");
}

TEST(ReferenceIndex, UncountedWindowIsRefused) {
  reference::Table *t = reference::new_table();
  couple table[1] = {};
  EXPECT_DEATH(reference::fill_window(t, code_seed("ACGTA", 5), table, 0, 0), "");
  reference::free_table(t);
}

}  // namespace
