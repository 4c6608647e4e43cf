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
#pragma once

#include <cstdint>
#include <vector>

#include "seed_index.h"

class GraphIndex;

class SeedHits {
 public:
  // Finds the hits of every window of read (len letters) and of reversed, its
  // reverse complement.
  void find(const GraphIndex &index, const char *read, const char *reversed, int len);

  // The occurrences of window p of the read (strand 0) or of its reverse
  // complement (strand 1), in block order.
  const couple *begin(int strand, int p) const { return blocks_[strand][p].first; }
  const couple *end(int strand, int p) const { return blocks_[strand][p].first + blocks_[strand][p].count; }
  // Whether any window of the strand has a hit.
  bool has_hits(int strand) const { return hits_[strand]; }
  // Number of hash lookups made by the last find.
  int lookups() const { return lookups_; }

 private:
  struct block {
    const couple *first;  // into the seed table, or `single`
    uint64_t count;
    uint64_t at;    // with a single occurrence: its place in GraphIndex::window_flags
    couple single;  // an occurrence found without a lookup
    // With a single occurrence: the length and the edges of its node
    // (GraphIndex::node_views), and whether what lies past it is loading.
    int32_t length;
    uint32_t edges, edges_end;
    bool crossing_loaded;
  };

  std::vector<block> blocks_[2];
  bool hits_[2] = {false, false};
  int lookups_ = 0;
};
