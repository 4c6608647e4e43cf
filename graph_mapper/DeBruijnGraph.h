// The bidirected de Bruijn graph: nodes stand for a sequence and its reverse
// complement, and each directed edge says in which orientation it leaves its
// source and enters its target. With k the seed length of the run, an edge
// "ab" from X to Y means that a(X) is followed by b(Y) with an overlap of
// k - 1 letters, where F(S) = S and R(S) = the reverse complement of S.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Fragment.h"
#include "edge_label.h"

class GraphMessages;

class Node_dbg;

class Edge_dbg {
 public:
  uint8_t label;
  Node_dbg *target_node;  // not owned
  // Its number among the graph's edge counters (CoverageCounters.h);
  // kUncounted for an edge made after they were.
  uint64_t counter = kUncounted;

  Edge_dbg(Node_dbg *target, uint8_t label) : label(label), target_node(target) {}
  Edge_dbg(const Edge_dbg &) = delete;
  Edge_dbg &operator=(const Edge_dbg &) = delete;

  // The reverse edge, found without knowing this edge's source; ends the run
  // when there is none, naming the graph file.
  Edge_dbg *find_reverse_edge(const char *graph_file);
  // The reverse edge as find_reverse_edge finds it; null where that ends the
  // run.
  Edge_dbg *reverse_if_any() const;
  // Raises counter i of this edge and of its reverse, each while below the
  // cap (an edge that is its own reverse gains two).
  void increase_coverage(CoverageCounters &counters, int i, const char *graph_file);
};

// The reverse edge of edge e of node x: the first edge of e's target that leads
// back to x with the reverse label. Ends the run when there is none.
Edge_dbg *get_reverse_edge(Node_dbg *x, Edge_dbg *e, const char *graph_file);
// Ends the run with the message for edge e of node x without a reverse edge.
[[noreturn]] void missing_reverse_edge(const Node_dbg *x, const Edge_dbg *e, const char *graph_file);

// A node's outgoing edges, in creation order: a run of its graph's block of
// edge slots (DBG::build) until it outgrows it, then storage of its own. The
// operations of a vector that the graph's code uses.
class edge_list {
 public:
  edge_list() = default;
  ~edge_list();
  edge_list(const edge_list &) = delete;
  edge_list &operator=(const edge_list &) = delete;

  // Lends the list `room` slots at `slots`, which outlive it (an empty list).
  void lend(Edge_dbg **slots, uint32_t room);

  Edge_dbg **begin() { return items_; }
  Edge_dbg **end() { return items_ + size_; }
  Edge_dbg *const *begin() const { return items_; }
  Edge_dbg *const *end() const { return items_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Edge_dbg *&operator[](size_t i) { return items_[i]; }
  Edge_dbg *operator[](size_t i) const { return items_[i]; }

  void push_back(Edge_dbg *e);
  // Removes [first, last) or one edge; returns where the next one now is.
  Edge_dbg **erase(Edge_dbg **first, Edge_dbg **last);
  Edge_dbg **erase(Edge_dbg **at) { return erase(at, at + 1); }

 private:
  Edge_dbg **items_ = nullptr;
  uint32_t size_ = 0;
  uint32_t room_ = 0;
  bool owned_ = false;  // items_ is the list's own
};

// A node and its edges are freed by their graph (DBG::free_node).
class Node_dbg {
 public:
  Mapped_Fragment fragment;
  edge_list edges;  // outgoing, in creation order
  bool visited;
  int id;

  Node_dbg(const char *sequence, int id);
  // With the letters of the graph's block of sequences (DBG::build).
  Node_dbg(char *letters, int length, int id);
  Node_dbg(const Node_dbg &) = delete;
  Node_dbg &operator=(const Node_dbg &) = delete;

  // Appends an edge to target with that label, without counters; no reverse
  // edge is made.
  void add_child(Node_dbg *target, uint8_t label);
};

// A graph as its file lists it, for DBG::build: node i has the sequence and
// id of nodes[i]; the edges leave their source in the order given.
struct graph_records {
  struct node {
    const char *sequence;  // NUL-terminated
    uint32_t length;
    int id;
  };
  struct edge {
    uint32_t source, target;  // node numbers
    uint8_t label;
  };
  std::vector<node> nodes;
  std::vector<edge> edges;
};

// What recording a placed read does (DBG::plan_coverage): raises the
// counters planned, records nothing and says nothing, or is left to
// DBG::populate_given_paths, whose messages or fatal condition tell.
enum class coverage_plan { raises, nothing, unsure };

class DBG {
 public:
  std::vector<Node_dbg *> nodes;  // owned; the position is the node number
  CoverageCounters counters;
  std::string graph_file;         // the file the graph was loaded from, for messages

  DBG() = default;
  ~DBG();
  DBG(const DBG &) = delete;
  DBG &operator=(const DBG &) = delete;

  // Builds an empty graph in one go: the nodes in one block, their
  // sequences in one block of letters, the edges and the nodes' edge lists in
  // one block each. Nodes and edges made later are allocated one by one.
  void build(const graph_records &records);
  // Destroys a node of the graph with its edges, and an edge.
  void free_node(Node_dbg *x);
  void free_edge(Edge_dbg *e);

  // Zeroed counters of n read sets on every node position and every edge,
  // 16-bit when wide, numbered in node order.
  void alloc_coverage(int n, bool wide = false);
  // Counter of read set j at position p of node x, and of edge e; 0 for what
  // has no counters.
  unsigned node_coverage(const Node_dbg *x, int j, int p) const {
    return x->fragment.counters_at == kUncounted ? 0 : counters.position(j, x->fragment.counters_at + static_cast<uint64_t>(p));
  }
  unsigned edge_coverage(const Edge_dbg *e, int j) const {
    return e->counter == kUncounted ? 0 : counters.edge(j, e->counter);
  }
  // Mean of read set j's counters over the positions of node x, summed in
  // single precision in position order, as the graph JSON gives it; 0 for an
  // empty sequence or a node without counters.
  float average_coverage(const Node_dbg *x, int j) const;
  // Position of the first node with this id, or -1.
  int node_id_to_node_number(int id) const;

  // Writing, the text of large graphs formatted on up to `threads` threads.
  // The edge counter numbers the edges written ("e%d") and is raised once per
  // edge.
  void output_graph(FILE *out, int number_of_read_sets, int &edge_counter, bool coverage, bool wrap,
                    int threads) const;
  // Rewrites the text of a multi-graph file (NUL-terminated, as loaded) to
  // out, with the node and edge lists of each graph object replaced by those
  // of the matching graph.
  static void output_graphs(const std::vector<char> &input, FILE *out, int number_of_read_sets, bool coverage,
                            const std::vector<DBG *> &graphs, int threads);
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
  void mark_reachable(Node_dbg *node, bool forward);
  // Merges every non-branching node couple of nodes that share k - 1 letters;
  // returns the number of merges.
  int simplify_simple_paths_couples(int k);
  // Lets a absorb e's target when e is a's only way out in its orientation and
  // the target has no other way in; returns whether it did.
  bool merge_node_couples(Node_dbg *a, Edge_dbg *e, int k);

  // Checking (DeBruijnGraphCheck.cpp).

  // Walks the graph depth first along oriented paths; false on the first edge
  // whose two nodes do not overlap by k - 1 letters, with the end of the
  // source as walked and the start of the target as entered, and that edge
  // and its source when asked for. Every edge is compared first, on up to
  // `threads` threads.
  bool links_overlap(int k, std::string &tail, std::string &head, int threads, const Node_dbg **failed_node = nullptr,
                     const Edge_dbg **failed_edge = nullptr);
  // The same check, ending the run with its message on that edge, then a line
  // on standard error naming the graph file with the overlap that all its
  // links share and the -k that fits it.
  void depth_first_check(int k, const char *graph_path, int threads);

  // Coverage recording (DeBruijnGraphCoverage.cpp).

  // Raises the counters of read set read_set at every node position covered by the read of
  // read_len letters placed at offset on start with these paths, and counter
  // read_set of every edge used and its reverse; linked nodes share k - 1
  // letters. False, with nothing recorded, when the paths do not fit together
  // (their messages go to `messages`, or are written at once when it is null).
  bool populate_given_paths(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right,
                            Node_dbg *start, int offset, int read_set, int read_len, int k,
                            GraphMessages *messages = nullptr);
  // What populate_given_paths does with such a read, found without changing
  // the graph, given the reverse of each edge of the paths
  // (Edge_dbg::reverse_if_any): with `raises`, the runs [from, to) of
  // position counters it raises appended to `runs` (two numbers each) and
  // the edge counters to `edges` (each edge's, then its reverse's).
  coverage_plan plan_coverage(const Edge_dbg *const *left, const Edge_dbg *const *left_reverses, size_t left_count,
                              const Edge_dbg *const *right, const Edge_dbg *const *right_reverses, size_t right_count,
                              const Node_dbg *start, int offset, int read_len, int k, std::vector<uint64_t> &runs,
                              std::vector<uint64_t> &edges) const;
  // Raises the counters of read set read_set that a plan gives: `run_numbers`
  // numbers of runs, `edge_count` edges.
  void raise_planned(const uint64_t *runs, size_t run_numbers, const uint64_t *edges, size_t edge_count, int read_set);

 private:
  // The blocks of build (null for a graph built node by node).
  Node_dbg *node_block_ = nullptr;
  size_t node_block_size_ = 0;
  Edge_dbg *edge_block_ = nullptr;
  size_t edge_block_size_ = 0;
  Edge_dbg **edge_slots_ = nullptr;  // the runs lent to the nodes' edge lists
  char *letters_ = nullptr;
};
