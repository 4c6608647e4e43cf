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
#include "hash_table.h"
#include "seed_index.h"

// Edge labels. Codes 0 and 2 leave the source forward, 1 and 3 reverse.
enum : uint8_t { FF = 0, RR = 1, FR = 2, RF = 3 };

// Label of the reverse edge: FF <-> RR, FR and RF are their own reverse.
inline uint8_t reverse_label(uint8_t label) { return label < 2 ? static_cast<uint8_t>(label ^ 1) : label; }
// Whether the edge leaves its source forward (F as first letter).
inline bool leaves_forward(uint8_t label) { return (label & 1) == 0; }
// Whether the edge enters its target forward (F as second letter).
inline bool enters_forward(uint8_t label) { return label == FF || label == RF; }
// "FF", "RR", "FR" or "RF".
const char *label_text(uint8_t label);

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

// Alignment offset -> (substitution count, next edge), in offset order.
typedef std::map<int, std::pair<int, Edge_dbg *>> PositionMap;

class Node_dbg {
 public:
  Mapped_Fragment fragment;
  std::vector<Edge_dbg *> edges;  // owned, outgoing, in creation order
  bool visited;
  int id;
  PositionMap *position_maps[2];  // [0] left map (get_map(false)), [1] right map

  Node_dbg(const char *sequence, int id);
  ~Node_dbg();
  Node_dbg(const Node_dbg &) = delete;
  Node_dbg &operator=(const Node_dbg &) = delete;

  // Appends an edge to target with that label, without counters; no reverse
  // edge is made.
  void add_child(Node_dbg *target, uint8_t label);
  void alloc_coverage_quality(int n) { fragment.alloc_coverage_quality(n); }
  PositionMap *create_map(bool right);
  PositionMap *get_map(bool right) const { return position_maps[right]; }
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

  // Seed indexing, read placement and the consistency check are declared
  // below with the mapping code.
};
