#include "seed_continuations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nucleotide.h"
#include "starter_fixture.h"

namespace {

// Index of every window of k = 3 valid letters of the fragments, stride 1.
struct small_index {
  HashTable *table = hash_create_binarykey(0);
  std::vector<couple> occurrences;
  explicit small_index(starter **fragments, int n) {
    size_seeds = 3;
    set_seed_info_settings();
    std::vector<couple> windows;
    for (int f = 0; f < n; f++)
      for (int p = 0; p + 3 <= fragments[f]->length; p++) {
        const char *w = fragments[f]->sequence + p;
        if (!valid_character(w[0]) || !valid_character(w[1]) || !valid_character(w[2])) continue;
        hash_incr_kmer_count(table, fragments[f]->sequence + p);
        windows.push_back({f, p});
      }
    occurrences.resize(windows.size());
    iterate_and_fill_offsets(table);
    for (const couple &w : windows)
      hash_fill_kmer_index(table, fragments[w.seq]->sequence + w.pos, occurrences.data(), w.seq, w.pos);
  }
  ~small_index() { FreeHashTable(table); }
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
  c.build(index.table, index.occurrences.data(), records.all(), 2, 1, 3);
  // AAC starts f0, so it never follows anything; ACC and CCG follow AAC and
  // ACC in both fragments; the others occur once, after a seed.
  EXPECT_EQ(marks(c, f0, 0), "01111100");
  EXPECT_EQ(marks(c, f1, 1), "01011100");

  c.build(index.table, index.occurrences.data(), records.all(), 2, 2, 3);  // stride 2: no consecutive seeds
  EXPECT_EQ(marks(c, f0, 0), "00000000");
  c.release();
}

TEST(SeedContinuations, DifferentSeedsBeforeLeaveUnmarked) {
  starter_fixture records(1);
  starter *f0 = records.add("f0", "GACGT");
  starter *f1 = records.add("f1", "TACGN");  // ACG follows GAC here, TAC there
  small_index index(records.all(), 2);
  seed_continuations c;
  c.build(index.table, index.occurrences.data(), records.all(), 2, 1, 3);
  EXPECT_EQ(marks(c, f0, 0), "00100");  // CGT occurs once, after ACG
  EXPECT_EQ(marks(c, f1, 1), "00000");  // CGN is no seed
  c.release();
}

}  // namespace
