// The consistency check of linked nodes: every edge joins nodes that share
// k - 1 letters in the orientations its label gives.
#include <algorithm>
#include <cstdio>
#include <string>

#include "DeBruijnGraph.h"
#include "fatal.h"
#include "nucleotide.h"

namespace {

inline char complement(char c) { return static_cast<char>(comp[static_cast<unsigned char>(c)]); }

// The first `n` letters of a node text as walked (reverse: of its reverse
// complement), or its last `n` letters; a shorter text gives all its letters.
void walked_head(const Fragment &f, bool forward, int n, std::string &out) {
  const int m = std::min(n, f.length);
  out.clear();
  if (forward)
    out.append(f.sequence, m);
  else
    for (int i = 0; i < m; i++) out.push_back(complement(f.sequence[f.length - 1 - i]));
}
void walked_tail(const Fragment &f, bool forward, int n, std::string &out) {
  const int m = std::min(n, f.length);
  out.clear();
  if (forward)
    out.append(f.sequence + f.length - m, m);
  else
    for (int i = m - 1; i >= 0; i--) out.push_back(complement(f.sequence[i]));
}

}  // namespace

bool DBG::links_overlap(int k, std::string &key, std::string &other) {
  struct visit {
    Node_dbg *node;
    bool forward;
    unsigned edge;
  };
  const int overlap = k - 1;
  std::vector<visit> stack;
  for (Node_dbg *start : nodes) {
    if (start->visited) continue;
    start->visited = true;
    stack.push_back({start, true, 0});
    while (!stack.empty()) {
      visit &v = stack.back();
      if (v.edge == v.node->edges.size()) {
        stack.pop_back();
        continue;
      }
      Edge_dbg *e = v.node->edges[v.edge++];
      if (leaves_forward(e->label) != v.forward) continue;
      Node_dbg *t = e->target_node;
      if (!t) continue;
      // The last k-1 letters of the node as walked must open the target as
      // entered.
      walked_tail(v.node->fragment, v.forward, overlap, key);
      walked_head(t->fragment, enters_forward(e->label), overlap, other);
      if (static_cast<int>(key.size()) != overlap || key != other) {
        for (Node_dbg *n : nodes) n->visited = false;
        return false;
      }
      if (!t->visited) {
        t->visited = true;
        stack.push_back({t, enters_forward(e->label), 0});  // may move v
      }
    }
  }
  for (Node_dbg *n : nodes) n->visited = false;
  return true;
}

void DBG::depth_first_check(int k) {
  std::string key, other;
  if (links_overlap(k, key, other)) return;
  printf("Two nodes linked with k-1-mers \n\t%s and \n\t%s\n should not be linked, exit\n", key.c_str(),
         other.c_str());
  fatal_exit(1);
}
