// The seed hits of both strands of a read: for every window of the read and
// of its reverse complement, the occurrences of its seed in the graph's
// index, exactly as get_seed_info gives them.
//
// Most windows are not looked up. When a window's seed occurs once, at some
// node position, the next window along the read usually continues along the
// same node; if the node's next window has the same code and a seed of its
// own that occurs once, that single occurrence is the next window's hit; past
// the node's end, the same holds of the first or last window of a node its
// edges lead to, whose code is compared with the read's. And when a window of
// valid letters hits a node window whose reverse complement occurs nowhere,
// the matching window of the other strand has no hit. These facts are read
// from two bits per indexed node window (GraphIndex::window_flags) and the
// index's view of the edges, so a read lying on the graph costs about one
// hash lookup instead of two per window. Seeds above 32 letters, whose codes
// keep only their last 32 letters, are always looked up.
//
// The hits are kept as runs: windows without a hit have none, and a run of
// consecutive windows whose single occurrences follow one another along one
// node (window p + 1 at the position after that of window p, in the same
// alignment) is one run, so a read lying on a node is one run per stretch
// between its errors instead of a hit per window.
#pragma once

#include <cstdint>
#include <vector>

#include "seed_index.h"

class GraphIndex;

class SeedHits {
 public:
  // Windows first to last of a strand with hits: a single occurrence at
  // `single` for window first, at single.pos + (p - first) for window p; or,
  // for one window (first == last), the `count` occurrences of its seed in
  // the seed table from `table`, in block order.
  struct run {
    int32_t first, last;
    uint32_t count;
    couple single;
    const couple *table;
    const couple *begin() const { return count == 1 ? &single : table; }
    const couple *end() const { return begin() + count; }
  };

  // Finds the hits of every window of read (len letters) and of reversed, its
  // reverse complement.
  void find(const GraphIndex &index, const char *read, const char *reversed, int len);

  // The runs of the windows of the read (strand 0) or of its reverse
  // complement (strand 1) that have hits, in window order.
  const std::vector<run> &runs(int strand) const { return runs_[strand]; }
  // Whether any window of the strand has a hit.
  bool has_hits(int strand) const { return !runs_[strand].empty(); }
  // Number of hash lookups made by the last find.
  int lookups() const { return lookups_; }

 private:
  std::vector<run> runs_[2];
  // The letters of the read and of its reverse complement, 16 to a word
  // after a word of none, as nibbles: the letter's code, and 4 when it is
  // not A, C, G or T.
  std::vector<uint64_t> nibbles_[2];
  int lookups_ = 0;
};
