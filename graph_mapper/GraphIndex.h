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
class Edge_dbg;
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
  uint64_t kept_occurrences = 0;  // in the blocks of seed_table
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
  std::vector<uint64_t> window_flags;  // 16 positions per word, and two words of none
  std::vector<uint64_t> window_base;   // each node's first position in window_flags
  // Filter of the seed codes in the index: "absent" tells that a code is
  // absent from it.
  seed_filter filter;
  bool may_hold(uint64_t code) const { return filter.may_hold(code); }
  unsigned window_flag(int node, int pos) const {
    const uint64_t at = window_base[node] + static_cast<uint64_t>(pos);
    return static_cast<unsigned>(window_flags[at >> 4] >> ((at & 15) * 4)) & 15;
  }

  // The nodes and edges as the mappers walk them, in flat arrays in index
  // node order, so that an extension reads a node's edges and their targets
  // from a few cache lines instead of one object each. Edges are numbered
  // node after node, each node's in their order.
  struct node_view {
    const char *sequence;
    Node_dbg *node;
    uint32_t first_edge;  // its edges: [first_edge, the next node's first_edge)
    int32_t length;
    int32_t graph;     // as node_graph
    bool palindromic;  // equal to its own reverse complement
  };
  // An edge with what an extension needs of its target, so that the
  // target's letters and edges can be loaded at once.
  struct edge_view {
    Edge_dbg *edge;
    const char *target_sequence;
    uint32_t target;  // index node number
    int32_t target_length;
    uint32_t target_edges, target_edges_end;  // the target's edges
    uint64_t target_window_base;              // the target's window_base
    uint8_t label;
    // An extension leaving along the edge enters the target: a node of at
    // least k letters, not entered reverse when it is its own reverse
    // complement (that would be the same letters again).
    bool enterable;
  };
  std::vector<node_view> node_views;  // one more than the nodes: the last one's first_edge is the edge count
  std::vector<edge_view> edge_views;
  // The reverse of every edge (Edge_dbg::reverse_if_any), by edge number:
  // what recording a placed read raises besides each edge it takes.
  std::vector<Edge_dbg *> reverse_edges;

 private:
  // Fills window_flags from the node letters and, but for seeds above 32
  // letters, the bytes of index flags written for the node positions (where
  // none is, an indexed window has both flags).
  void flag_windows(const uint8_t *seed_flags);
  // Fills node_views and edge_views.
  void view_graph();
};
