// The bidirected de Bruijn graph: nodes stand for a sequence and its reverse
// complement, and each directed edge says in which orientation it leaves its
// source and enters its target. With k = size_seeds, an edge "ab" from X to Y
// means that a(X) is followed by b(Y) with an overlap of k - 1 letters, where
// F(S) = S and R(S) = the reverse complement of S.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Fragment.h"
#include "PositionMaps.h"
#include "edge_label.h"
#include "hash_table.h"
#include "seed_filter.h"
#include "seed_index.h"

class Node_dbg;

class Edge_dbg {
 public:
  uint8_t label;
  Node_dbg *target_node;  // not owned
  uint8_t *coverage;      // one counter per read set; absent (null) until allocated

  Edge_dbg(Node_dbg *target, uint8_t label);
  ~Edge_dbg();
  Edge_dbg(const Edge_dbg &) = delete;
  Edge_dbg &operator=(const Edge_dbg &) = delete;

  // The reverse edge, found without knowing this edge's source; ends the run
  // when there is none.
  Edge_dbg *find_reverse_edge();
  // Raises counter i of this edge and of its reverse, each while below 255 (an
  // edge that is its own reverse gains two).
  void increase_coverage(int i);
};

// The reverse edge of edge e of node x: the first edge of e's target that leads
// back to x with the reverse label. Ends the run when there is none.
Edge_dbg *get_reverse_edge(Node_dbg *x, Edge_dbg *e);
// Ends the run with the message for edge e of node x without a reverse edge.
[[noreturn]] void missing_reverse_edge(const Node_dbg *x, const Edge_dbg *e);

class Node_dbg {
 public:
  Mapped_Fragment fragment;
  std::vector<Edge_dbg *> edges;  // owned, outgoing, in creation order
  bool visited;
  int id;
  // Whether the left ([0], get_map(false)) and right ([1]) position maps exist
  // for the strand being mapped; their entries live in the graph's table.
  bool position_maps[2];

  Node_dbg(const char *sequence, int id);
  ~Node_dbg();
  Node_dbg(const Node_dbg &) = delete;
  Node_dbg &operator=(const Node_dbg &) = delete;

  // Appends an edge to target with that label, without counters; no reverse
  // edge is made.
  void add_child(Node_dbg *target, uint8_t label);
  void alloc_coverage_quality(int n) { fragment.alloc_coverage_quality(n); }
  void create_map(bool right) { position_maps[right] = true; }
  bool get_map(bool right) const { return position_maps[right]; }
  // Whether the map selected by `right` holds an entry under offset.
  bool position_already_tested(const PositionMaps &maps, int offset, bool right) const {
    return position_maps[right] && maps.find(this, right, offset);
  }
};

class DBG {
 public:
  std::vector<Node_dbg *> nodes;         // owned; the position is the node number
  std::vector<Node_dbg *> mapped_nodes;  // not owned: nodes whose maps the current read created
  couple *seed_table;                    // absent (null) before indexing; malloc family, freed with free
  uint64_t total_seeds;
  HashTable *seeds_count;
  int max_substitutions;

  DBG();
  ~DBG();
  DBG(const DBG &) = delete;
  DBG &operator=(const DBG &) = delete;

  // Zeroed coverage rows on every node position and a zeroed counter array
  // on every edge, n read sets each.
  void alloc_coverage_quality(int n);
  // Position of the first node with this id, or -1.
  int node_id_to_node_number(int id) const;

  // Writing. The edge counter numbers the edges written ("e%d") and is raised
  // once per edge.
  void output_graph(FILE *out, int number_of_read_sets, int &edge_counter, bool coverage, bool wrap) const;
  // Rewrites the multi-graph file at input_path to out, with the node and edge
  // lists of each graph object replaced by those of the matching graph.
  static void output_graphs(const char *input_path, FILE *out, int number_of_read_sets, bool coverage,
                            const std::vector<DBG *> &graphs);
  // In a line holding a "firstNodeId" attribute, puts the id of the first node
  // in place of the first "n<digits>".
  void set_firstNodeId(std::string &line) const;

  // Editing (modify mode). Node positions shift down after every removal.
  // Removes every edge that no read set covers min_coverage times, with its
  // reverse; returns the number of pairs removed.
  int remove_uncovered_edges(int min_coverage, int number_of_read_sets);
  // Removes every node none of whose positions any read set covers
  // min_coverage times; returns the number removed.
  int remove_uncovered_nodes(int min_coverage, int number_of_read_sets);
  // Removes the node at this position with its edges and their reverses.
  void remove_node(int position);
  // Removes every node not reachable from the node at position 0 along
  // oriented paths; returns the number removed.
  int depth_first_clean();
  // Marks every node reachable from node entered in this orientation.
  void depth_first_clean_rec(Node_dbg *node, bool forward);
  // Merges every non-branching node couple; returns the number of merges.
  int simplify_simple_paths_couples();
  // Lets a absorb e's target when e is a's only way out in its orientation and
  // the target has no other way in; returns whether it did.
  bool merge_node_couples(Node_dbg *a, Edge_dbg *e);

  // Checking, indexing and read placement (DeBruijnGraphMapping.cpp).

  // Walks the graph depth first along oriented paths and ends the run on the
  // first edge whose two nodes do not overlap by size_seeds - 1 letters.
  void depth_first_check();
  // Indexes every window of size_seeds valid letters of every node, and
  // flags them (window_flags).
  void index_nodes();

  // Four bits per position of every node: the nucleotide code of its letter
  // (bits 0-1) and, for the windows indexed there, kSeedOnce (the window's
  // seed occurs once in the index) and kNoReverse (the reverse complement of
  // its seed occurs nowhere in it). Seeds above 32 letters get no flags.
  static constexpr unsigned kSeedOnce = 4, kNoReverse = 8;
  std::vector<uint64_t> window_flags;  // 16 positions per word
  std::vector<uint64_t> window_base;   // each node's first position in window_flags
  // Filter of the seed codes in the index and, for seeds of at most 32
  // letters, of their reverse complements: "absent" tells that a code is
  // absent from the index, and for a window of valid letters that the other
  // strand's code is absent too.
  seed_filter filter;
  bool may_hold(uint64_t code) const { return filter.may_hold(code); }
  unsigned window_flag(int node, int pos) const {
    const uint64_t at = window_base[node] + static_cast<uint64_t>(pos);
    return static_cast<unsigned>(window_flags[at >> 4] >> ((at & 15) * 4)) & 15;
  }

  // The position maps of every node, for the strand being mapped.
  PositionMaps positions;

  // Memoised extension of the read (read_len letters) from read position rp,
  // laid on node position np of N walked in the given orientation, towards
  // the read's end (right) or start (left, on the reversed read). True when
  // the read can be completed with at most max_substitutions substitutions;
  // count is the best extension's substitution count.
  bool map_fragment(Node_dbg *N, const char *read, int read_len, int rp, int np, bool forward, int &count, bool right);
  // Places the read around the seed hit at node position a of N and read
  // position b. reversed_read is the reverse complement of read, on which the
  // left extension runs. True with the outputs set on success.
  bool map_approx_a_fragment(int a, int b, Node_dbg *N, const char *read, const char *reversed_read, int read_len,
                             int &count, Edge_dbg *&left, Edge_dbg *&right);
  // Forgets the position maps of the strand just mapped.
  void clear_mapped_nodes();
  // Raises row j of every node position covered by the read placed at offset
  // on S with these paths, and counter j of every edge used and its reverse.
  // False, with nothing recorded, when the paths do not fit together (their
  // messages are written).
  bool populate_given_paths(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right, Node_dbg *S,
                            int offset, int j, int read_len);

 private:
  // One node entered by an extension whose continuation is still open.
  struct extension_frame {
    Node_dbg *node;
    int offset;
    int own;  // substitutions in the node's own compared letters
    bool forward;
    unsigned edge;  // next edge to try
    int best;
    Edge_dbg *choice;
    bool unique;
  };
  std::vector<extension_frame> extension_stack;

  void flag_windows();
  int count_substitutions(const Node_dbg *N, bool forward, int np, const char *read, int read_len, int rp,
                          int count) const;
  bool enter(Node_dbg *N, const char *read, int read_len, int rp, int np, bool forward, bool right, int &count,
             bool &ok);
  bool settle(Node_dbg *N, int offset, int own, bool forward, bool right, int read_len, int &count, bool &ok);
  bool extend(int read_len, const char *read, bool right, int &count);
};
