// Modify mode: pruning weakly covered edges and nodes, merging non-branching
// node couples and removing unreachable nodes. Every edit keeps the pairing
// of each edge with its reverse edge.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "DeBruijnGraph.h"
#include "nucleotide.h"

namespace {

// Looks up the reverse edge of every edge of x; a missing one ends the run.
void check_reverse_edges(Node_dbg *x, const char *file) {
  for (Edge_dbg *e : x->edges) get_reverse_edge(x, e, file);
}

int max_coverage(const DBG &g, const Edge_dbg *e, int number_of_read_sets) {
  int m = 0;
  for (int s = 0; s < number_of_read_sets && s < g.counters.read_sets(); s++)
    m = std::max(m, static_cast<int>(g.edge_coverage(e, s)));
  return m;
}

bool is_covered(const DBG &g, const Node_dbg *x, int min_coverage, int number_of_read_sets) {
  if (x->fragment.counters_at == kUncounted) return false;
  for (int s = 0; s < number_of_read_sets && s < g.counters.read_sets(); s++)
    for (int p = 0; p < x->fragment.length; p++)
      if (static_cast<int>(g.node_coverage(x, s, p)) >= min_coverage) return true;
  return false;
}

// Takes out of its neighbours' lists the reverse edges of x's edges; x keeps
// its own edges until it is destroyed (destroy_removed). An edge of x leading
// to x itself only leaves with x: looking at x's edges while its own list is
// being emptied would miss partners already taken out.
void detach(DBG &g, Node_dbg *x) {
  const char *file = g.graph_file.c_str();
  for (Edge_dbg *e : x->edges) {
    Node_dbg *t = e->target_node;
    if (t == x) continue;
    check_reverse_edges(t, file);
    const uint8_t wanted = reverse_label(e->label);
    auto kept = std::remove_if(t->edges.begin(), t->edges.end(), [&](Edge_dbg *d) {
      if (d->target_node != x || d->label != wanted) return false;
      g.free_edge(d);
      return true;
    });
    t->edges.erase(kept, t->edges.end());
  }
}

// Destroys the nodes that have left the graph. An edge of a remaining node
// that still leads to one of them has no reverse edge there (a partner never
// listed in the graph file): the run stops on it, rather than keeping an edge
// to a destroyed node.
void destroy_removed(DBG &g, std::vector<Node_dbg *> &removed) {
  if (removed.empty()) return;
  for (Node_dbg *x : removed) x->visited = true;
  for (Node_dbg *x : g.nodes)
    for (Edge_dbg *e : x->edges)
      if (e->target_node->visited) missing_reverse_edge(x, e, g.graph_file.c_str());
  for (Node_dbg *x : removed) g.free_node(x);
  removed.clear();
}

// FF <-> RF and RR <-> FR: the orientation in which the edge leaves changes.
uint8_t flip_first(uint8_t label) {
  static const uint8_t flipped[4] = {RF, FR, RR, FF};
  return flipped[label];
}

// FF <-> FR and RR <-> RF: the orientation in which the edge enters changes.
uint8_t flip_second(uint8_t label) {
  static const uint8_t flipped[4] = {FR, RF, FF, RR};
  return flipped[label];
}

// Steps of a merge up to, and without, taking b out of the node list: returns
// the absorbed node (still to be removed and destroyed), or null when the
// couple does not qualify. The two nodes share k - 1 letters.
Node_dbg *absorb(DBG &g, Node_dbg *a, Edge_dbg *e, int k) {
  const char *file = g.graph_file.c_str();
  Node_dbg *b = e->target_node;
  const bool a_forward = leaves_forward(e->label);
  const bool b_forward = enters_forward(e->label);
  if (b == a) return nullptr;
  for (Edge_dbg *d : a->edges) {
    if (d != e && d->target_node == b) return nullptr;
    if (leaves_forward(d->label) == a_forward && d->target_node != b) return nullptr;
  }
  for (Edge_dbg *d : b->edges)
    if (leaves_forward(d->label) != b_forward && d->target_node != a) return nullptr;

  // a(A) followed by b(B) without the k - 1 letters they share. For a = F
  // that is A with the rest of b(B) after it; for a = R, the reverse
  // complement of the whole, A with the reverse complement of that rest
  // before it. The rest of b(B) is B without its first k - 1 letters (b = F)
  // or the reverse complement of B without its last k - 1 (b = R).
  const Fragment &bf = b->fragment;
  const int shared = std::min(std::max(k - 1, 0), bf.length);
  const bool flip = a_forward != b_forward;
  std::string rest(bf.sequence + (b_forward ? shared : 0), static_cast<size_t>(bf.length - shared));
  if (flip) revcomp(&rest[0], static_cast<int>(rest.size()));
  if (a_forward)
    a->fragment.append(rest.data(), static_cast<int>(rest.size()));
  else
    a->fragment.prepend(rest.data(), static_cast<int>(rest.size()));

  std::vector<std::pair<Node_dbg *, uint8_t>> moved;  // target of B's edge, label of its reverse
  for (size_t i = 0; i < b->edges.size(); i++) {
    Edge_dbg *y = b->edges[i];
    if (y->target_node == a) continue;
    if (y->target_node == b) {
      // Only a loop that is its own reverse (FR or RF) passes the checks
      // above: it becomes the same kind of loop on the merged node.
      a->add_child(a, flip ? flip_second(flip_first(y->label)) : y->label);
      continue;
    }
    Edge_dbg *r = get_reverse_edge(b, y, file);
    moved.push_back({y->target_node, r->label});
    if (flip) {
      y->label = flip_first(y->label);
      r->label = flip_second(r->label);
    }
    a->add_child(y->target_node, y->label);
    r->target_node = a;
  }
  // Parallel edges into B beyond those paired with B's edges above share
  // their reverse edge: they follow it to A, rather than leading to the
  // removed B.
  for (const auto &m : moved)
    for (Edge_dbg *d : m.first->edges)
      if (d->target_node == b && d->label == m.second) {
        if (flip) d->label = flip_second(d->label);
        d->target_node = a;
      }
  if (b->id < a->id) a->id = b->id;
  a->edges.erase(std::find(a->edges.begin(), a->edges.end(), e));
  g.free_edge(e);
  return b;
}

}  // namespace

int DBG::remove_uncovered_edges(int min_coverage, int number_of_read_sets) {
  int removed = 0;
  for (Node_dbg *x : nodes) {
    size_t i = 0;
    while (i < x->edges.size()) {
      Edge_dbg *e = x->edges[i];
      if (max_coverage(*this, e, number_of_read_sets) >= min_coverage) {
        i++;
        continue;
      }
      check_reverse_edges(x, graph_file.c_str());
      Edge_dbg *r = get_reverse_edge(x, e, graph_file.c_str());
      Node_dbg *t = e->target_node;
      check_reverse_edges(t, graph_file.c_str());
      x->edges.erase(x->edges.begin() + static_cast<long>(i));
      auto at = std::find(t->edges.begin(), t->edges.end(), r);
      if (at != t->edges.end()) t->edges.erase(at);
      free_edge(e);
      if (r != e) free_edge(r);
      removed++;
    }
  }
  return removed;
}

// Removals in position order, compacting the node list once.
int DBG::remove_uncovered_nodes(int min_coverage, int number_of_read_sets) {
  std::vector<Node_dbg *> removed;
  size_t kept = 0;
  for (size_t i = 0; i < nodes.size(); i++) {
    Node_dbg *x = nodes[i];
    if (is_covered(*this, x, min_coverage, number_of_read_sets)) {
      nodes[kept++] = x;
    } else {
      detach(*this, x);
      removed.push_back(x);
    }
  }
  nodes.resize(kept);
  const int count = static_cast<int>(removed.size());
  destroy_removed(*this, removed);
  return count;
}

void DBG::remove_node(int position) {
  std::vector<Node_dbg *> removed = {nodes[static_cast<size_t>(position)]};
  nodes.erase(nodes.begin() + position);
  detach(*this, removed[0]);
  destroy_removed(*this, removed);
}

// With an explicit stack: chains can be far longer than the call stack
// allows. Nodes are entered in the order of a recursive depth-first visit, so
// the same nodes are reached (a node is entered in one orientation only).
void DBG::mark_reachable(Node_dbg *node, bool forward) {
  struct Visit {
    Node_dbg *node;
    bool forward;
    size_t next_edge;
  };
  std::vector<Visit> stack;
  auto enter = [&stack](Node_dbg *y, bool y_forward) {
    if (!y || y->visited) return;
    y->visited = true;
    stack.push_back({y, y_forward, 0});
  };
  enter(node, forward);
  while (!stack.empty()) {
    Visit &v = stack.back();
    if (v.next_edge == v.node->edges.size()) {
      stack.pop_back();
      continue;
    }
    const Edge_dbg *e = v.node->edges[v.next_edge++];
    if (leaves_forward(e->label) == v.forward) enter(e->target_node, enters_forward(e->label));
  }
}

int DBG::depth_first_clean() {
  if (nodes.empty()) return 0;
  mark_reachable(nodes[0], true);
  std::vector<Node_dbg *> removed;
  size_t kept = 0;
  for (size_t i = 0; i < nodes.size(); i++) {
    Node_dbg *x = nodes[i];
    if (x->visited) {
      nodes[kept++] = x;
    } else {
      detach(*this, x);
      removed.push_back(x);
    }
  }
  nodes.resize(kept);
  for (Node_dbg *x : nodes) x->visited = false;
  const int count = static_cast<int>(removed.size());
  destroy_removed(*this, removed);
  return count;
}

bool DBG::merge_node_couples(Node_dbg *a, Edge_dbg *e, int k) {
  std::vector<Node_dbg *> removed = {absorb(*this, a, e, k)};
  if (!removed[0]) return false;
  nodes.erase(std::find(nodes.begin(), nodes.end(), removed[0]));
  destroy_removed(*this, removed);
  return true;
}

// Absorbed nodes leave a hole in the node list until the end, so that no
// merge shifts the list; the scan order is the one of a list closed at every
// merge.
int DBG::simplify_simple_paths_couples(int k) {
  std::unordered_map<Node_dbg *, size_t> position;
  position.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); i++) position[nodes[i]] = i;
  std::vector<Node_dbg *> absorbed;
  for (size_t i = 0; i < nodes.size(); i++) {
    Node_dbg *x = nodes[i];
    if (!x) continue;
    size_t j = 0;
    while (j < x->edges.size()) {
      // An edge to an absorbed node had no reverse edge to move it along.
      if (!position.count(x->edges[j]->target_node)) missing_reverse_edge(x, x->edges[j], graph_file.c_str());
      Node_dbg *b = absorb(*this, x, x->edges[j], k);
      if (!b) {
        j++;
        continue;
      }
      nodes[position[b]] = nullptr;
      position.erase(b);
      absorbed.push_back(b);
    }
  }
  nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
  const int merged = static_cast<int>(absorbed.size());
  destroy_removed(*this, absorbed);
  return merged;
}
