#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "SeedHits.h"
#include "graph_test_util.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

std::string reverse_complement(std::string s) {
  revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

// The hits of every window, derived or looked up, are exactly the blocks of
// the seed index, on graphs with repeats and reverse-complemented copies and
// reads with errors, N and other letters.
TEST(SeedHits, SameAsLookingEveryWindowUp) {
  for (int k : {5, 7, 31, 33}) {
    SCOPED_TRACE(k);
    std::mt19937 rng(k);
    auto random_text = [&](int n) {
      std::string s(n, 'A');
      for (char &c : s) c = "ACGT"[rng() % 4];
      return s;
    };
    const std::string genome = random_text(3000);
    DBG g;
    for (int n = 0; n < 60; n++) {
      const int start = static_cast<int>(rng() % (genome.size() - 120));
      std::string text = genome.substr(start, 30 + rng() % 90);
      if (rng() % 3 == 0) text = reverse_complement(text);
      if (rng() % 5 == 0) text[rng() % text.size()] = 'N';
      add_node(g, text.c_str(), n);
    }
    add_node(g, std::string(80, 'A').c_str(), 60);  // a repeated seed
    GraphIndex index({&g}, k);
    index.index_nodes();

    SeedHits hits;
    int windows = 0, lookups = 0;
    for (int r = 0; r < 400; r++) {
      std::string read = r % 7 == 0 ? std::string(60, 'A') : genome.substr(rng() % (genome.size() - 100), 100);
      if (rng() % 2) read = reverse_complement(read);
      for (char &c : read)
        if (rng() % 40 == 0) c = "ACGTNX"[rng() % 6];
      const std::string reversed = reverse_complement(read);
      const int len = static_cast<int>(read.size());
      hits.find(index, read.c_str(), reversed.c_str(), len);
      lookups += hits.lookups();
      const std::string *text[2] = {&read, &reversed};
      for (int s = 0; s < 2; s++) {
        for (int p = 0; p + k <= len; p++) {
          windows++;
          uint64_t offset = 0, count = 0;
          if (!get_seed_info(index.seeds_count, text[s]->c_str() + p, k, &offset, &count)) count = 0;
          ASSERT_EQ(hits.end(s, p) - hits.begin(s, p), static_cast<long>(count)) << "strand " << s << " window " << p;
          for (uint64_t c = 0; c < count; c++) {
            EXPECT_EQ(hits.begin(s, p)[c].seq, index.seed_table[offset + c].seq);
            EXPECT_EQ(hits.begin(s, p)[c].pos, index.seed_table[offset + c].pos);
          }
        }
      }
    }
    if (k == 31) {
      EXPECT_LT(lookups, windows / 2);  // most windows need no lookup
    }
  }
}

}  // namespace
