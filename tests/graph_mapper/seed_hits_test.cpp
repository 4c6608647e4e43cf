#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "edge_label.h"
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

std::string random_text(std::mt19937 &rng, int n) {
  std::string s(n, 'A');
  for (char &c : s) c = "ACGT"[rng() % 4];
  return s;
}

// The hits of every window of a strand from its runs, which must be in
// window order, apart, and of one window each when they hold several
// occurrences.
std::vector<std::vector<couple>> window_hits(const SeedHits &hits, int strand, int windows) {
  std::vector<std::vector<couple>> found(static_cast<size_t>(std::max(windows, 0)));
  int after = 0;  // the first window after the runs seen
  for (const SeedHits::run &r : hits.runs(strand)) {
    EXPECT_LE(after, r.first);
    EXPECT_LE(r.first, r.last);
    EXPECT_LT(r.last, windows);
    EXPECT_GE(r.count, 1u);
    if (r.count > 1) {
      EXPECT_EQ(r.first, r.last);
    }
    if (r.first < after || r.last >= windows || r.first > r.last) return found;
    for (int p = r.first; p <= r.last; p++) {
      if (r.count == 1) {
        found[static_cast<size_t>(p)].push_back(couple{r.single.seq, r.single.pos + (p - r.first)});
      } else {
        found[static_cast<size_t>(p)].assign(r.begin(), r.end());
      }
    }
    after = r.last + 1;
  }
  return found;
}

// Finds the hits of reads of the genome (both strands, with errors, N and
// other letters) and compares every window's with the seed index's block;
// returns the lookups made and the windows compared.
std::pair<int, int> compare_with_index(const GraphIndex &index, const std::string &genome, std::mt19937 &rng) {
  const int k = index.k;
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
      const std::vector<std::vector<couple>> found = window_hits(hits, s, len - k + 1);
      EXPECT_EQ(hits.has_hits(s), !hits.runs(s).empty());
      for (int p = 0; p + k <= len; p++) {
        windows++;
        uint64_t offset = 0, count = 0;
        if (!get_seed_info(index.seeds_count, text[s]->c_str() + p, k, &offset, &count)) count = 0;
        const std::vector<couple> &at = found[static_cast<size_t>(p)];
        EXPECT_EQ(at.size(), count) << "strand " << s << " window " << p;
        if (at.size() != count) return {lookups, windows};
        for (uint64_t c = 0; c < count; c++) {
          EXPECT_EQ(at[c].seq, index.seed_table[offset + c].seq);
          EXPECT_EQ(at[c].pos, index.seed_table[offset + c].pos);
        }
      }
    }
  }
  return {lookups, windows};
}

// The hits of every window, derived or looked up, are exactly the blocks of
// the seed index, on graphs with repeats and reverse-complemented copies and
// reads with errors, N and other letters.
TEST(SeedHits, SameAsLookingEveryWindowUp) {
  for (int k : {5, 7, 31, 33}) {
    SCOPED_TRACE(k);
    std::mt19937 rng(k);
    const std::string genome = random_text(rng, 3000);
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
    const std::pair<int, int> figures = compare_with_index(index, genome, rng);
    if (k == 31) {
      EXPECT_LT(figures.first, figures.second / 2);  // most windows need no lookup
    }
  }
}

// The same along a graph of the genome: unitigs that overlap by k - 1
// letters, stored in either orientation and linked accordingly, with tips
// (the next unitig with another letter after the overlap), short nodes,
// N, repeats, and links between nodes that do not overlap.
TEST(SeedHits, SameAsLookingEveryWindowUpAcrossLinks) {
  for (int k : {5, 7, 21, 31, 33}) {
    SCOPED_TRACE(k);
    std::mt19937 rng(100 + k);
    std::string genome = random_text(rng, 3000);
    if (k <= 7) genome += genome.substr(0, 400);  // a repeat along the genome
    DBG g;
    std::vector<bool> stored_forward;
    auto add = [&](std::string text, bool forward) {
      if (!forward) text = reverse_complement(text);
      stored_forward.push_back(forward);
      return add_node(g, text.c_str(), static_cast<int>(g.nodes.size()));
    };
    auto label = [](bool from_forward, bool to_forward) {
      return from_forward ? (to_forward ? FF : FR) : (to_forward ? RF : RR);
    };
    Node_dbg *last = nullptr;
    bool last_forward = true;
    for (size_t at = 0; at + k < genome.size();) {
      const size_t length = std::min<size_t>(genome.size() - at, k + rng() % 40);
      std::string text = genome.substr(at, length);
      if (rng() % 15 == 0) text[k + rng() % (text.size() - k + 1) - 1] = 'N';
      const bool forward = rng() % 2 == 0;
      Node_dbg *node = add(text, forward);
      if (last) add_pair(last, node, label(last_forward, forward));
      if (last && rng() % 3 == 0) {  // a tip: the same start, another letter after the overlap
        std::string tip = text.substr(0, std::min<size_t>(text.size(), k + rng() % 10));
        tip[k - 1] = "ACGT"[(std::string("ACGT").find(tip[k - 1]) + 1 + rng() % 3) % 4];
        const bool tip_forward = rng() % 2 == 0;
        add_pair(last, add(tip, tip_forward), label(last_forward, tip_forward));
      }
      last = node;
      last_forward = forward;
      at += length - (k - 1);
    }
    const int nodes = static_cast<int>(g.nodes.size());
    for (int i = 0; i < nodes / 10; i++) {  // links without overlaps, and a short node
      add_pair(g.nodes[rng() % nodes], g.nodes[rng() % nodes], static_cast<uint8_t>(rng() % 4));
    }
    add_pair(g.nodes[rng() % nodes], add(genome.substr(rng() % 2000, k - 2), true), FF);
    GraphIndex index({&g}, k);
    index.index_nodes();
    const std::pair<int, int> figures = compare_with_index(index, genome, rng);
    if (k == 31) {
      EXPECT_LT(figures.first, figures.second / 50);  // the edges lead on to most hits
    }
  }
}

}  // namespace
