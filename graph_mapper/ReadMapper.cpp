#include "ReadMapper.h"

#include <algorithm>

#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "fatal.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

// No read holds more substitutions than letters, so a limit beyond any read
// length changes nothing; capping it keeps limit + 1 an int.
constexpr int kLargestLimit = 1 << 30;

// Upper-cases the read in place and writes its reverse complement.
inline void upper_case_and_reverse(char *read, int len, std::string &reversed) {
  reversed.resize(len);
  for (int i = 0; i < len; i++) {
    char c = read[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    read[i] = c;
    reversed[len - 1 - i] = static_cast<char>(comp[static_cast<unsigned char>(c)]);
  }
}

}  // namespace

ReadMapper::ReadMapper(const GraphIndex &index, int max_substitutions)
    : index_(index),
      max_substitutions(std::min(std::max(max_substitutions, 0), kLargestLimit)),
      best_(index.graph_count),
      chosen_(index.graph_count),
      stamp_(index.graph_count, 0) {}

// Follows the next edges stored in the maps from the target of `first`,
// entered at offset o.
void ReadMapper::read_back(Edge_dbg *first, int o, bool right, std::vector<Edge_dbg *> &paths) {
  const int k1 = index_.k - 1;
  for (Edge_dbg *e = first; e;) {
    paths.push_back(e);
    Node_dbg *node = e->target_node;
    const position_entry *entry = positions.find(node, right, o);
    check(entry != NULL, "mapped path broken: no position entry to read back");
    o += k1 - node->fragment.length;
    e = entry->next;
  }
}

void ReadMapper::map_strand(const char *read, const char *reversed, int len, int strand,
                            std::vector<placement> &found, std::vector<Edge_dbg *> &paths) {
  const int k = index_.k;
  candidates_.clear();
  const int windows = len - k + 1;
  // Consecutive windows mostly hit one alignment; its right map already
  // holds the offset once the first of them has been tried.
  int last_seq = -1, last_offset = 0;
  for (int p = 0; p < windows; p++) {
    for (const couple *c = hits_.begin(strand, p), *end = hits_.end(strand, p); c < end; c++) {
      const int offset = c->pos - p;
      if (c->seq == last_seq && offset == last_offset) continue;
      last_seq = c->seq;
      last_offset = offset;
      Node_dbg *node = index_.nodes[c->seq];
      if (strand == 1 && node->fragment.isPalindromic()) continue;
      if (positions.find(node, true, offset)) continue;
      int count;
      Edge_dbg *left = nullptr, *right = nullptr;
      if (map_approx_a_fragment(c->pos, p, node, read, reversed, len, count, left, right))
        candidates_.push_back({count, left, right, node, offset, index_.node_graph[c->seq]});
    }
  }
  // The unique best candidate of each graph, in the order of the candidates.
  if (++current_stamp_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    current_stamp_ = 1;
  }
  graphs_hit_.clear();
  for (size_t i = 0; i < candidates_.size(); i++) {
    const candidate &c = candidates_[i];
    const int g = c.graph;
    if (stamp_[g] != current_stamp_) {
      stamp_[g] = current_stamp_;
      best_[g] = max_substitutions + 1;
      chosen_[g] = -1;
      graphs_hit_.push_back(g);
    }
    if (c.count < best_[g]) {
      best_[g] = c.count;
      chosen_[g] = static_cast<int>(i);
    } else if (c.count == best_[g]) {
      chosen_[g] = -1;
    }
  }
  const int k1 = k - 1;
  for (int g : graphs_hit_) {
    if (chosen_[g] < 0) continue;
    const candidate &c = candidates_[chosen_[g]];
    placement p;
    p.graph = g;
    p.node = c.node;
    p.offset = c.offset;
    p.left = static_cast<uint32_t>(paths.size());
    read_back(c.left, k1 - c.offset - len, false, paths);
    p.left_count = static_cast<uint32_t>(paths.size()) - p.left;
    p.right = static_cast<uint32_t>(paths.size());
    read_back(c.right, c.offset + k1 - c.node->fragment.length, true, paths);
    p.right_count = static_cast<uint32_t>(paths.size()) - p.right;
    found.push_back(p);
  }
  positions.clear();
}

void ReadMapper::map_read(char *read, int len, std::vector<placement> &found, std::vector<Edge_dbg *> &paths) {
  if (len > kLongestMappedRead) return;
  upper_case_and_reverse(read, len, reversed_);
  hits_.find(index_, read, reversed_.data(), len);
  if (hits_.has_hits(0)) map_strand(read, reversed_.data(), len, 0, found, paths);
  if (hits_.has_hits(1)) {
    restored_.assign(reversed_);
    revcomp(&restored_[0], len);
    map_strand(reversed_.data(), restored_.data(), len, 1, found, paths);
  }
}
