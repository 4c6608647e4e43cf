// The seed index of the nodes of one or more graphs, read-only once built and
// shared by every mapping thread: the occurrences of every seed, a filter of
// the seed codes and flags on every node window. The nodes of all graphs are
// numbered in one sequence, graph after graph, so that a read finds its seed
// hits in every graph with one set of lookups.
#pragma once

#include <cstdint>
#include <vector>

#include "hash_table.h"
#include "seed_filter.h"
#include "seed_index.h"

class DBG;
class Node_dbg;

class GraphIndex {
 public:
  // The nodes of these graphs, in graph order, to be indexed with seeds of k
  // letters; nothing is indexed yet.
  GraphIndex(const std::vector<DBG *> &graphs, int k);
  ~GraphIndex();
  GraphIndex(const GraphIndex &) = delete;
  GraphIndex &operator=(const GraphIndex &) = delete;

  std::vector<Node_dbg *> nodes;  // not owned; the position is the node number of the index
  std::vector<int> node_graph;    // the graph (its position in the list given) of every node
  int graph_count;
  const int k;  // the seed length: linked nodes share k - 1 letters
  couple *seed_table;  // absent (null) before indexing; malloc family, freed with free
  uint64_t total_seeds;
  HashTable *seeds_count;
  int threads = 1;  // threads the index build may use (the same index for any number)

  // Indexes every window of k valid letters of every node, and
  // flags them (window_flags), with the seed filter built in the same passes.
  void index_nodes();

  // What the index holds of one graph: its indexed windows and their distinct
  // seeds, as an index of that graph alone would count them.
  struct graph_seeds {
    long long windows = 0;
    long long distinct = 0;
  };
  std::vector<graph_seeds> seeds_per_graph() const;

  // Four bits per position of every node: the nucleotide code of its letter
  // (bits 0-1) and, for the windows indexed there, kSeedOnce (the window's
  // seed occurs once in the index) and kNoReverse (the reverse complement of
  // its seed occurs nowhere in it). Seeds above 32 letters get no flags.
  static constexpr unsigned kSeedOnce = 4, kNoReverse = 8;
  std::vector<uint64_t> window_flags;  // 16 positions per word
  std::vector<uint64_t> window_base;   // each node's first position in window_flags
  // Filter of the seed codes in the index: "absent" tells that a code is
  // absent from it.
  seed_filter filter;
  bool may_hold(uint64_t code) const { return filter.may_hold(code); }
  unsigned window_flag(int node, int pos) const {
    const uint64_t at = window_base[node] + static_cast<uint64_t>(pos);
    return static_cast<unsigned>(window_flags[at >> 4] >> ((at & 15) * 4)) & 15;
  }

 private:
  // Fills window_flags from the node letters and the byte of index flags of
  // every node position (none for seeds above 32 letters).
  void flag_windows(const std::vector<uint8_t> &seed_flags);
};
