#include "bridge_graph.h"

#include <cstring>

#include "nucleotide.h"

bool edge_pair_set::insert(const bridge_edge &e) {
  uint64_t forward = edge_key(e), backward = edge_key(reverse_edge(e));
  return seen.insert(forward < backward ? forward : backward).second;
}

// Label ab from X to Y: the last `overlap` letters of a(X) equal the first
// `overlap` letters of b(Y), with F the stored sequence and R its reverse
// complement.
bool edge_overlaps(const bridge_graph &g, const bridge_edge &e, uint64_t overlap) {
  const char *x = g.sequence(e.source), *y = g.sequence(e.target);
  uint64_t lx = g.length(e.source), ly = g.length(e.target);
  if (lx < overlap || ly < overlap) return false;
  switch (e.label) {
    case FF:
      return memcmp(x + lx - overlap, y, overlap) == 0;
    case RR:
      return memcmp(x, y + ly - overlap, overlap) == 0;
    case FR:
      for (uint64_t i = 0; i < overlap; i++)
        if (x[lx - overlap + i] != static_cast<char>(comp[static_cast<unsigned char>(y[ly - 1 - i])])) return false;
      return true;
    default:  // RF
      for (uint64_t i = 0; i < overlap; i++)
        if (static_cast<char>(comp[static_cast<unsigned char>(x[overlap - 1 - i])]) != y[i]) return false;
      return true;
  }
}

size_t first_edge_not_overlapping(const bridge_graph &g, uint64_t overlap) {
  for (size_t i = 0; i < g.edges.size(); i++)
    if (!edge_overlaps(g, g.edges[i], overlap)) return i;
  return g.edges.size();
}

// The first edge says that the end of a(X) is the start of b(Y). Every
// length o for which the last o letters of a(X) equal the first o of b(Y) is
// a border of b(Y) + separator + a(X) (both cut to the shorter length minus
// one); the prefix function yields them all, longest first, in linear time.
uint64_t shared_overlap(const bridge_graph &g) {
  if (g.edges.empty()) return 0;
  const bridge_edge &e = g.edges[0];
  uint64_t lx = g.length(e.source), ly = g.length(e.target);
  uint64_t m = (lx < ly ? lx : ly) - 1;
  if (m == 0 || m >= static_cast<uint64_t>(INT32_MAX)) return 0;  // k = overlap + 1 must be an int
  std::string from(g.sequence(e.source), lx), to(g.sequence(e.target), ly);
  if (!leaves_forward(e.label)) revcomp(&from[0], static_cast<int>(lx));
  if (!enters_forward(e.label)) revcomp(&to[0], static_cast<int>(ly));
  std::string s = to.substr(0, m) + '\0' + from.substr(lx - m);
  std::vector<uint64_t> border(s.size(), 0);
  for (size_t i = 1; i < s.size(); i++) {
    uint64_t b = border[i - 1];
    while (b > 0 && s[i] != s[b]) b = border[b - 1];
    border[i] = b + (s[i] == s[b] ? 1 : 0);
  }
  for (uint64_t o = border.back(); o > 0; o = border[o - 1])
    if (first_edge_not_overlapping(g, o) == g.edges.size()) return o;
  return 0;
}
