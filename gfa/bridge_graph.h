// The graph as both file formats carry it: nodes with integer ids and DNA
// sequences, and edges kept one per pair of reverse edges (the reverse of an
// edge X->Y labelled L is Y->X labelled with the reverse of L), with optional
// per-read-set coverage. verilap_gfa reads one format into it and writes the
// other from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "edge_label.h"

// Sequences are made of letters only (A-Z, a-z), in both formats.
inline bool sequence_letter(unsigned char c) { return static_cast<unsigned>((c | 32) - 'a') < 26; }

struct bridge_edge {
  uint32_t source;  // node numbers (positions in bridge_graph), not ids
  uint32_t target;
  uint8_t label;  // FF, RR, FR or RF
};

// A FR or RF loop is its own reverse edge.
inline bool own_reverse(const bridge_edge &e) {
  return e.source == e.target && (e.label == FR || e.label == RF);
}

inline bridge_edge reverse_edge(const bridge_edge &e) { return {e.target, e.source, reverse_label(e.label)}; }

// Node numbers stay below 2^31 (the readers refuse more nodes), so an edge
// packs into 64 bits, which order edges by source, target, label.
inline uint64_t edge_key(const bridge_edge &e) {
  return (static_cast<uint64_t>(e.source) << 33) | (static_cast<uint64_t>(e.target) << 2) | e.label;
}
inline bridge_edge edge_of_key(uint64_t key) {
  return {static_cast<uint32_t>(key >> 33), static_cast<uint32_t>((key >> 2) & 0x7fffffff),
          static_cast<uint8_t>(key & 3)};
}

struct bridge_graph {
  std::vector<int> ids;                 // node id, by node number
  std::vector<int> graph_numbers;       // from a multi-graph file: each node's graph, from 1; else empty
  std::string letters;                  // all sequences, back to back
  std::vector<uint64_t> sequence_start; // node i is letters[start[i], start[i+1])
  std::vector<bridge_edge> edges;       // one edge per reverse pair, in input order
  int read_sets = 0;                    // coverage columns (0: no coverage)
  std::vector<float> node_coverage;     // average coverage, node-major, read_sets per node
  std::vector<int> edge_coverage;       // edge counters, edge-major, read_sets per edge

  bridge_graph() { sequence_start.push_back(0); }
  size_t node_count() const { return ids.size(); }
  const char *sequence(uint32_t node) const { return letters.data() + sequence_start[node]; }
  uint64_t length(uint32_t node) const { return sequence_start[node + 1] - sequence_start[node]; }
  // A node's segment name: its id, or for a node of a multi-graph file
  // "g<graph>_n<id>", which stays unique when graphs share ids.
  std::string segment_name(uint32_t node) const {
    const std::string id = std::to_string(ids[node]);
    return graph_numbers.empty() ? id : "g" + std::to_string(graph_numbers[node]) + "_n" + id;
  }
  void add_node(int id, const char *sequence, size_t length) {
    ids.push_back(id);
    letters.append(sequence, length);
    sequence_start.push_back(letters.size());
  }
};

// Remembers which reverse pairs were met, so that each pair is kept once
// whichever of its two edges, or both, the input lists.
class edge_pair_set {
 public:
  explicit edge_pair_set(size_t expected) { seen.reserve(expected); }
  // True the first time the pair of this edge is met.
  bool insert(const bridge_edge &e);

 private:
  std::unordered_set<uint64_t> seen;
};

// The first edge whose sequences do not share `overlap` letters, or the
// number of edges when all do.
size_t first_edge_not_overlapping(const bridge_graph &g, uint64_t overlap);

// The largest overlap, shorter than both sequences of the first edge, that
// the first edge's sequences share and every other edge's too; 0 when there
// is none (or no edge).
uint64_t shared_overlap(const bridge_graph &g);

// Whether the two sequences of the edge share `overlap` letters as its label
// says (see the label table in the README); false when a sequence is shorter.
bool edge_overlaps(const bridge_graph &g, const bridge_edge &e, uint64_t overlap);
