#include "seed_continuations.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nucleotide.h"
#include "seed_index_builder.h"
#include "starter_fixture.h"

namespace {

// Index of every window of k = 3 valid letters of the fragments, stride 1.
struct small_index {
  HashTable *table;
  couple *occurrences;
  small_index(starter **fragments, int n) {
    std::vector<seed_text> texts;
    for (int f = 0; f < n; f++) texts.push_back({fragments[f]->sequence, fragments[f]->length});
    const built_seed_index built = build_seed_index(texts, 3, 1, 1);
    table = built.table;
    occurrences = built.occurrences;
  }
  ~small_index() {
    FreeHashTable(table);
    free(occurrences);
  }
};

std::string marks(const seed_continuations &c, const starter *s, int f) {
  std::string out;
  for (int p = 0; p < s->length; p++) out += c.marked(f, p) ? '1' : '0';
  return out;
}

TEST(SeedContinuations, MarksSeedsThatOnlyFollowOneSeed) {
  starter_fixture records(1);
  starter *f0 = records.add("f0", "AACCGGTT");
  starter *f1 = records.add("f1", "TTAACCGA");  // shares AACCG with f0
  small_index index(records.all(), 2);
  seed_continuations c;
  c.build(index.table, index.occurrences, records.all(), 2, 1, 3);
  // AAC starts f0, so it never follows anything; ACC and CCG follow AAC and
  // ACC in both fragments; the others occur once, after a seed.
  EXPECT_EQ(marks(c, f0, 0), "01111100");
  EXPECT_EQ(marks(c, f1, 1), "01011100");

  c.build(index.table, index.occurrences, records.all(), 2, 2, 3);  // stride 2: no consecutive seeds
  EXPECT_EQ(marks(c, f0, 0), "00000000");
  c.release();
}

TEST(SeedContinuations, DifferentSeedsBeforeLeaveUnmarked) {
  starter_fixture records(1);
  starter *f0 = records.add("f0", "GACGT");
  starter *f1 = records.add("f1", "TACGN");  // ACG follows GAC here, TAC there
  small_index index(records.all(), 2);
  seed_continuations c;
  c.build(index.table, index.occurrences, records.all(), 2, 1, 3);
  EXPECT_EQ(marks(c, f0, 0), "00100");  // CGT occurs once, after ACG
  EXPECT_EQ(marks(c, f1, 1), "00000");  // CGN is no seed
  c.release();
}

// The marks as first found, seed by seed in the index's traversal order:
// every occurrence of a seed with at most 8 of them follows the same seed,
// its code computed from scratch.
std::vector<bool> reference_marks(HashTable *index, const couple *occurrences, starter **fragments, int n, int k) {
  std::vector<uint64_t> first_bit(n + 1, 0);
  for (int f = 0; f < n; f++) first_bit[f + 1] = first_bit[f] + static_cast<uint64_t>(fragments[f]->length);
  std::vector<bool> marks(first_bit[n], false);
  for (HashEntry *e = HashFirstBucket(index); e; e = HashNextBucket(index)) {
    const uint64_t first = seed_info_offset(e->value), count = seed_info_count(e->value);
    if (count > 8) continue;
    bool follows = true;
    uint64_t before = 0;
    for (uint64_t j = 0; j < count && follows; j++) {
      const couple &o = occurrences[first + j];
      follows = o.pos > 0 && valid_character(fragments[o.seq]->sequence[o.pos - 1]);
      if (!follows) break;
      const uint64_t code = code_seed(fragments[o.seq]->sequence + o.pos - 1, k);
      follows = j == 0 || code == before;
      before = code;
    }
    for (uint64_t j = 0; follows && j < count; j++)
      marks[first_bit[occurrences[first + j].seq] + static_cast<uint64_t>(occurrences[first + j].pos)] = true;
  }
  return marks;
}

// Walking the fragments window by window on several threads marks what the
// walk of the index seed by seed marks, on random fragments with repeats and
// seeds longer than a code keeps.
TEST(SeedContinuations, MarksAsTheWalkSeedBySeedForAnyThreadCount) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 30; round++) {
    const int k = 5 + round * 7 % 31;  // 5 to 35 letters
    starter_fixture records(1);
    std::string motif;
    for (int i = 0; i < k + 2; i++) motif += "ACGT"[rng() % 4];
    const int n = 1 + static_cast<int>(rng() % (round < 25 ? 30 : 1500));
    for (int f = 0; f < n; f++) {
      std::string s;
      const int length = static_cast<int>(rng() % 200);
      while (static_cast<int>(s.size()) < length)
        s += rng() % 4 == 0 ? motif : std::string(1, "ACGTN"[rng() % (rng() % 10 ? 4 : 5)]);
      records.add("f", s.c_str());
    }
    std::vector<seed_text> texts;
    for (int f = 0; f < n; f++) texts.push_back({records.all()[f]->sequence, records.all()[f]->length});
    const built_seed_index built = build_seed_index(texts, k, 1, 2);
    const std::vector<bool> want = reference_marks(built.table, built.occurrences, records.all(), n, k);
    for (int threads : {1, 4}) {
      seed_continuations c;
      c.build(built.table, built.occurrences, records.all(), n, 1, k, threads);
      std::vector<bool> got;
      for (int f = 0; f < n; f++)
        for (int p = 0; p < records.all()[f]->length; p++) got.push_back(c.marked(f, p));
      ASSERT_EQ(got, want) << "round " << round << ", threads " << threads;
      c.release();
    }
    FreeHashTable(built.table);
    free(built.occurrences);
  }
}

}  // namespace
