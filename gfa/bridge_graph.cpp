#include "bridge_graph.h"

#include <cstring>

#include "nucleotide.h"

const char *const label_text[4] = {"FF", "RR", "FR", "RF"};
const uint8_t reverse_label[4] = {label_RR, label_FF, label_FR, label_RF};

// Node numbers stay below 2^31 (the readers refuse more nodes), so an edge
// packs into 64 bits: source, target, label.
static uint64_t edge_key(uint32_t source, uint32_t target, uint8_t label) {
  return (static_cast<uint64_t>(source) << 33) | (static_cast<uint64_t>(target) << 2) | label;
}

bool edge_pair_set::insert(const bridge_edge &e) {
  uint64_t forward = edge_key(e.source, e.target, e.label);
  uint64_t backward = edge_key(e.target, e.source, reverse_label[e.label]);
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
    case label_FF:
      return memcmp(x + lx - overlap, y, overlap) == 0;
    case label_RR:
      return memcmp(x, y + ly - overlap, overlap) == 0;
    case label_FR:
      for (uint64_t i = 0; i < overlap; i++)
        if (x[lx - overlap + i] != static_cast<char>(comp[static_cast<unsigned char>(y[ly - 1 - i])])) return false;
      return true;
    default:  // RF
      for (uint64_t i = 0; i < overlap; i++)
        if (static_cast<char>(comp[static_cast<unsigned char>(x[overlap - 1 - i])]) != y[i]) return false;
      return true;
  }
}
