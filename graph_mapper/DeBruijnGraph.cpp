/*
 * Builds and frees the graph, finds reverse edges and numbers the coverage counters. DBG::build
 * places nodes, letters, edges and edge lists in one block each, while add_child and a list that
 * outgrows its slots allocate separately, so freeing has to tell the two kinds apart.
 * alloc_coverage must run before increase_coverage, which uses the counter numbers it gives out.
 */
#include "DeBruijnGraph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fatal.h"

namespace {

// The first edge of e's target that leads back to x with the reverse label,
// or null.
Edge_dbg *first_reverse(const Node_dbg *x, const Edge_dbg *e) {
  const uint8_t wanted = reverse_label(e->label);
  for (Edge_dbg *d : e->target_node->edges)
    if (d->target_node == x && d->label == wanted) return d;
  return nullptr;
}

}  // namespace

Edge_dbg *get_reverse_edge(Node_dbg *x, Edge_dbg *e, const char *graph_file) {
  if (Edge_dbg *d = first_reverse(x, e)) return d;
  missing_reverse_edge(x, e, graph_file);
}

void missing_reverse_edge(const Node_dbg *x, const Edge_dbg *e, const char *graph_file) {
  const Node_dbg *y = e->target_node;
  fatal(1, "Pb... a link from %d-%s to %d-%s exists (label %d), but not the contrary... in graph file %s\n", x->id,
        x->fragment.sequence, y->id, y->fragment.sequence, e->label, graph_file);
}

// An edge does not store its source, so each candidate d of the target is followed back, and d is
// the reverse only if that search returns this very object: edges from other nodes can carry the
// same label. A candidate with no way back gives null at once, without trying later ones.
Edge_dbg *Edge_dbg::reverse_if_any() const {
  const uint8_t wanted = reverse_label(label);
  for (Edge_dbg *d : target_node->edges) {
    if (d->label != wanted) continue;
    const Edge_dbg *back = first_reverse(target_node, d);
    if (!back) return nullptr;
    if (back == this) return d;
  }
  return nullptr;
}

Edge_dbg *Edge_dbg::find_reverse_edge(const char *graph_file) {
  if (Edge_dbg *d = reverse_if_any()) return d;
  // The same search again, ending the run where it fails.
  Node_dbg *y = target_node;
  const uint8_t wanted = reverse_label(label);
  // Repeating the search chooses the message: a candidate without a way back ends in
  // missing_reverse_edge, otherwise the line below reports this edge.
  for (Edge_dbg *d : y->edges)
    if (d->label == wanted && get_reverse_edge(y, d, graph_file) == this) return d;
  fatal(1, "edge to %d (label %d) has no reverse in graph file %s\n", y->id, label, graph_file);
}

void Edge_dbg::increase_coverage(CoverageCounters &counters, int i, const char *graph_file) {
  counters.raise_edge(i, counter);
  counters.raise_edge(i, find_reverse_edge(graph_file)->counter);
}

Node_dbg::Node_dbg(const char *sequence, int id) : fragment(sequence), visited(false), id(id) {}

Node_dbg::Node_dbg(char *letters, int length, int id) : fragment(letters, length), visited(false), id(id) {}

edge_list::~edge_list() {
  if (owned_) free(items_);
}

void edge_list::lend(Edge_dbg **slots, uint32_t room) {
  items_ = slots;
  room_ = room;
}

void edge_list::push_back(Edge_dbg *e) {
  if (size_ == room_) {
    // Below this limit doubling cannot overflow 32 bits. A list lent 3 slots moves to 6 of its own
    // on its fourth edge; one with no room starts at 4.
    check(room_ < UINT32_MAX / 2, "too many edges on one node");
    const uint32_t room = room_ ? 2 * room_ : 4;
    Edge_dbg **grown = static_cast<Edge_dbg **>(xmalloc(room * sizeof(Edge_dbg *), "edge list"));
    if (size_) memcpy(grown, items_, size_ * sizeof(Edge_dbg *));
    // Lent slots lie inside the graph's edge_slots_ block, so they must not be freed here.
    if (owned_) free(items_);
    items_ = grown;
    room_ = room;
    owned_ = true;
  }
  items_[size_++] = e;
}

Edge_dbg **edge_list::erase(Edge_dbg **first, Edge_dbg **last) {
  // Only pointers move; the removed edges still have to be released through DBG::free_edge.
  Edge_dbg **kept = std::copy(last, end(), first);
  size_ = static_cast<uint32_t>(kept - items_);
  return first;
}

void Node_dbg::add_child(Node_dbg *target, uint8_t label) { edges.push_back(new Edge_dbg(target, label)); }

DBG::~DBG() {
  // Nodes go before the blocks, because free_node reads edge lists stored in edge_slots_ and
  // destroys nodes inside node_block_.
  for (Node_dbg *n : nodes) free_node(n);
  free(edge_block_);
  free(edge_slots_);
  free(node_block_);
  free(letters_);
}

void DBG::build(const graph_records &records) {
  const size_t n = records.nodes.size(), m = records.edges.size();
  size_t letters = 0;
  for (const graph_records::node &r : records.nodes) letters += r.length + 1;
  letters_ = static_cast<char *>(xmalloc(letters ? letters : 1, "sequences"));
  node_block_ = static_cast<Node_dbg *>(xmalloc(n ? n * sizeof(Node_dbg) : 1, "nodes"));
  node_block_size_ = n;
  nodes.reserve(n);
  char *at = letters_;
  for (const graph_records::node &r : records.nodes) {
    memcpy(at, r.sequence, r.length + 1);
    nodes.push_back(new (node_block_ + nodes.size()) Node_dbg(at, static_cast<int>(r.length), r.id));
    at += r.length + 1;
  }
  // Counting edges per source gives each list exactly the slots it needs, so the push_back calls
  // below never reallocate. Degrees 2, 0 and 3 lend slots 0 to 1, none, and 2 to 4.
  std::vector<uint32_t> degree(n);
  for (const graph_records::edge &e : records.edges) degree[e.source]++;
  edge_slots_ = static_cast<Edge_dbg **>(xmalloc(m ? m * sizeof(Edge_dbg *) : 1, "edge lists"));
  Edge_dbg **slots = edge_slots_;
  for (size_t i = 0; i < n; i++) {
    nodes[i]->edges.lend(slots, degree[i]);
    slots += degree[i];
  }
  edge_block_ = static_cast<Edge_dbg *>(xmalloc(m ? m * sizeof(Edge_dbg) : 1, "edges"));
  edge_block_size_ = m;
  Edge_dbg *next = edge_block_;
  for (const graph_records::edge &e : records.edges)
    nodes[e.source]->edges.push_back(new (next++) Edge_dbg(nodes[e.target], e.label));
}

namespace {

template <typename T>
bool in_block(const T *p, const T *block, size_t size) {
  // Compared as integers, because the order of pointers into unrelated allocations is unspecified.
  // A null block has size 0 and so contains nothing.
  const uintptr_t at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(block);
  return at >= first && at < first + size * sizeof(T);
}

}  // namespace

void DBG::free_edge(Edge_dbg *e) {
  if (!in_block(e, edge_block_, edge_block_size_)) delete e;
}

// Leaves x in nodes and keeps the edges that other nodes have to it. A node of the block is only
// destroyed, as its memory goes with the whole block.
void DBG::free_node(Node_dbg *x) {
  for (Edge_dbg *e : x->edges) free_edge(e);
  if (in_block(x, node_block_, node_block_size_))
    x->~Node_dbg();
  else
    delete x;
}

void DBG::alloc_coverage(int n, bool wide) {
  uint64_t positions = 0, edges = 0;
  for (Node_dbg *node : nodes) {
    // Nodes of lengths 5 and 3 start at 0 and 5. Edges are numbered separately from 0;
    // CoverageCounters adds the position total when it looks one up.
    node->fragment.counters_at = positions;
    positions += static_cast<uint64_t>(node->fragment.length);
    for (Edge_dbg *e : node->edges) e->counter = edges++;
  }
  counters.allocate(n, positions, edges, wide);
}

int DBG::node_id_to_node_number(int id) const {
  for (size_t i = 0; i < nodes.size(); i++)
    if (nodes[i]->id == id) return static_cast<int>(i);
  return -1;
}
