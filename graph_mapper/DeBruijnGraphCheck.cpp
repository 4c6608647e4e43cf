// The consistency check of linked nodes: every edge followed from the first
// node on, depth first, must join two nodes that share k - 1 letters in the
// orientations of its label.
//
// Whether an edge's nodes overlap depends on the edge alone, so every edge is
// compared first, node by node on all threads; only a graph holding an edge
// that fails is walked, the walk comparing nothing but those edges, so that
// the link reported is the first the walk meets, as in a walk alone.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "fatal.h"
#include "nucleotide.h"

namespace {

inline char complement(char c) { return static_cast<char>(comp[static_cast<unsigned char>(c)]); }

// Letter i of a node text as walked: the text, or its reverse complement.
inline char walked_letter(const Fragment &f, bool forward, int i) {
  return forward ? f.sequence[i] : complement(f.sequence[f.length - 1 - i]);
}

// Whether the last `overlap` letters of x, as e leaves it, are the first
// `overlap` letters of e's target, as e enters it; false when either node is
// shorter.
bool edge_overlaps(const Node_dbg *x, const Edge_dbg *e, int overlap) {
  const Fragment &from = x->fragment, &to = e->target_node->fragment;
  if (from.length < overlap || to.length < overlap) return false;
  const bool out = leaves_forward(e->label), in = enters_forward(e->label);
  const int shift = from.length - overlap;
  for (int i = 0; i < overlap; i++)
    if (walked_letter(from, out, shift + i) != walked_letter(to, in, i)) return false;
  return true;
}

// The first `n` letters of a node text as walked, or its last `n` letters; a
// shorter text gives all its letters.
void walked_head(const Fragment &f, bool forward, int n, std::string &out) {
  const int m = std::min(n, f.length);
  out.clear();
  for (int i = 0; i < m; i++) out.push_back(walked_letter(f, forward, i));
}
void walked_tail(const Fragment &f, bool forward, int n, std::string &out) {
  const int m = std::min(n, f.length);
  out.clear();
  for (int i = f.length - m; i < f.length; i++) out.push_back(walked_letter(f, forward, i));
}

// The nodes one of whose edges fails to overlap by `overlap` letters, in
// address order; empty when every edge overlaps.
std::vector<const Node_dbg *> nodes_with_failing_edges(const std::vector<Node_dbg *> &nodes, int overlap,
                                                       int threads) {
  const long n = static_cast<long>(nodes.size());
  std::vector<uint8_t> failing(nodes.size(), 0);
  bool any = false;
  threads = static_cast<int>(std::max(1L, std::min<long>(threads, n / 1024)));
#pragma omp parallel for num_threads(threads) if (threads > 1) schedule(dynamic, 1024) reduction(|| : any)
  for (long i = 0; i < n; i++) {
    const Node_dbg *x = nodes[i];
    for (const Edge_dbg *e : x->edges)
      if (e->target_node && !edge_overlaps(x, e, overlap)) {
        failing[i] = 1;
        any = true;
        break;
      }
  }
  std::vector<const Node_dbg *> found;
  for (size_t i = 0; any && i < nodes.size(); i++)
    if (failing[i]) found.push_back(nodes[i]);
  std::sort(found.begin(), found.end());
  return found;
}

// The largest overlap below the length of both its nodes that edge e of x
// has and that every edge of the graph shares; 0 when there is none.
int shared_overlap(const std::vector<Node_dbg *> &nodes, const Node_dbg *x, const Edge_dbg *e, int threads) {
  const Fragment &from = x->fragment, &to = e->target_node->fragment;
  const int m = std::min(from.length, to.length) - 1;
  if (m <= 0) return 0;
  // The borders of "head of the target, a separator, tail of the source":
  // the overlaps of this edge, longest first.
  std::string head, tail;
  walked_head(to, enters_forward(e->label), m, head);
  walked_tail(from, leaves_forward(e->label), m, tail);
  const std::string s = head + '\0' + tail;
  std::vector<int> border(s.size(), 0);
  for (size_t i = 1; i < s.size(); i++) {
    int b = border[i - 1];
    while (b > 0 && s[i] != s[static_cast<size_t>(b)]) b = border[static_cast<size_t>(b) - 1];
    border[i] = b + (s[i] == s[static_cast<size_t>(b)] ? 1 : 0);
  }
  for (int o = border.back(); o > 0; o = border[static_cast<size_t>(o) - 1])
    if (nodes_with_failing_edges(nodes, o, threads).empty()) return o;
  return 0;
}

}  // namespace

bool DBG::links_overlap(int k, std::string &key, std::string &other, int threads, const Node_dbg **failed_node,
                        const Edge_dbg **failed_edge) {
  const int overlap = k - 1;
  const std::vector<const Node_dbg *> failing = nodes_with_failing_edges(nodes, overlap, threads);
  if (failing.empty()) return true;
  struct visit {
    Node_dbg *node;
    bool forward;
    unsigned edge;
  };
  std::vector<visit> stack;
  bool passed = true;
  for (Node_dbg *start : nodes) {
    if (start->visited) continue;
    start->visited = true;
    stack.push_back({start, true, 0});
    while (passed && !stack.empty()) {
      visit &v = stack.back();
      if (v.edge == v.node->edges.size()) {
        stack.pop_back();
        continue;
      }
      const Edge_dbg *e = v.node->edges[v.edge++];
      if (leaves_forward(e->label) != v.forward) continue;
      Node_dbg *t = e->target_node;
      if (!t) continue;
      if (std::binary_search(failing.begin(), failing.end(), v.node) && !edge_overlaps(v.node, e, overlap)) {
        // The last k-1 letters of the node as walked must open the target as
        // entered.
        walked_tail(v.node->fragment, v.forward, overlap, key);
        walked_head(t->fragment, enters_forward(e->label), overlap, other);
        if (failed_node) *failed_node = v.node;
        if (failed_edge) *failed_edge = e;
        passed = false;
        break;
      }
      if (!t->visited) {
        t->visited = true;
        stack.push_back({t, enters_forward(e->label), 0});  // may move v
      }
    }
    if (!passed) break;
  }
  for (Node_dbg *n : nodes) n->visited = false;
  return passed;
}

void DBG::depth_first_check(int k, const char *graph_path, int threads) {
  std::string key, other;
  const Node_dbg *x = nullptr;
  const Edge_dbg *e = nullptr;
  if (links_overlap(k, key, other, threads, &x, &e)) return;
  printf("Two nodes linked with k-1-mers \n\t%s and \n\t%s\n should not be linked, exit\n", key.c_str(),
         other.c_str());
  const int o = shared_overlap(nodes, x, e, threads);
  const int fits = o + 1;
  if (o == 0)
    fprintf(stderr, "graph file %s: no overlap length is shared by all its linked nodes, whatever -k\n", graph_path);
  else if (fits >= 5 && (fits & 1))
    fprintf(stderr, "graph file %s: its linked nodes overlap by %d letters: run with -k %d\n", graph_path, o, fits);
  else
    fprintf(stderr,
            "graph file %s: its linked nodes overlap by %d letters, which -k %d would fit, but seed lengths are odd "
            "and at least 5\n",
            graph_path, o, fits);
  fatal_exit(1);
}
