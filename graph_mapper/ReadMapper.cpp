#include "ReadMapper.h"

#include <algorithm>
#include <climits>

#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "fatal.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

// No read holds more substitutions than letters, so a limit beyond any read
// length changes nothing; capping it keeps limit + 1 an int.
constexpr int kLargestLimit = 1 << 30;

// Count stored when no unique continuation exists.
constexpr int kNoUniqueContinuation = INT_MAX;

inline char complement(char c) { return static_cast<char>(comp[static_cast<unsigned char>(c)]); }

// Whether an extension walking a node in orientation `forward` takes edge e.
// Nodes shorter than k letters are never entered: they would not move the
// read on, and no k-mer graph holds them.
inline bool follows(const GraphIndex::edge_view &e, bool forward) {
  return leaves_forward(e.label) == forward && e.enterable;
}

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

// Whether the reverse complement of the reverse complement of the text is
// the text: whether the complement table maps each of its bytes back (bytes
// up to 'T').
inline bool restores(const char *text, int len) {
  unsigned over = 0;
  for (int i = 0; i < len; i++) over |= static_cast<unsigned char>(text[i]) > 'T';
  return !over;
}

}  // namespace

ReadMapper::ReadMapper(const GraphIndex &index, int max_substitutions)
    : index_(index),
      max_substitutions(std::min(std::max(max_substitutions, 0), kLargestLimit)),
      best_(index.graph_count),
      chosen_(index.graph_count),
      stamp_(index.graph_count, 0) {}

// Follows the next edges stored in the maps from `first`, an edge of the
// placed node, whose target is entered at this offset.
void ReadMapper::read_back(uint32_t first, int offset, bool right, std::vector<Edge_dbg *> &paths,
                           std::vector<Edge_dbg *> &reverses) {
  const int k1 = index_.k - 1;
  for (uint32_t e = first; e != kNoEdge;) {
    const GraphIndex::edge_view &v = index_.edge_views[e];
    paths.push_back(v.edge);
    reverses.push_back(index_.reverse_edges[e]);
    const position_entry *entry = positions.find(v.target, right, offset);
    check(entry != NULL, "mapped path broken: no position entry to read back");
    offset += k1 - v.target_length;
    e = entry->next;
  }
}

int ReadMapper::count_substitutions(const char *sequence, int length, bool forward, int node_pos, const char *read,
                                    int read_len, int read_pos, int count) const {
  const int n = std::min(length - node_pos, read_len - read_pos);
  if (forward) {
    const char *s = sequence + node_pos;
    for (int i = 0; i < n; i++) {
      const char x = s[i];
      if (x != read[read_pos + i] && !is_wildcard(x) && ++count > max_substitutions) return max_substitutions + 1;
    }
  } else {
    // Position node_pos of the reverse complement is the complement of letter
    // length - 1 - node_pos of the text.
    const char *s = sequence + length - 1 - node_pos;
    for (int i = 0; i < n; i++) {
      const char x = complement(s[-i]);
      if (x != read[read_pos + i] && !is_wildcard(x) && ++count > max_substitutions) return max_substitutions + 1;
    }
  }
  return count;
}

// First steps of the extension from node: the memoised answer, the node's own
// letters, the end of the read.
ReadMapper::step ReadMapper::enter(uint32_t node, const char *sequence, int length, uint32_t first_edge,
                                   uint32_t end_edge, const char *read, int read_len, int read_pos, int node_pos,
                                   bool forward, bool right) {
  const int offset = node_pos - read_pos;
  if (const position_entry *e = positions.find(node, right, offset))
    return {true, {e->count, e->count <= max_substitutions}};
  const int own = count_substitutions(sequence, length, forward, node_pos, read, read_len, read_pos, 0);
  return settle(node, length, first_edge, end_edge, offset, own, forward, right, read_len);
}

ReadMapper::step ReadMapper::settle(uint32_t node, int length, uint32_t first_edge, uint32_t end_edge, int offset,
                                    int own, bool forward, bool right, int read_len) {
  if (own > max_substitutions) {
    positions.store(node, right, offset, own, kNoEdge);
    return {true, {own, false}};
  }
  if (length - offset >= read_len) {  // the read ends within the node
    positions.store(node, right, offset, own, kNoEdge);
    return {true, {own, true}};
  }
  // What each continuation reads first, its letters after the shared ones
  // and its edges, loaded side by side.
  const int k1 = index_.k - 1;
  for (uint32_t e = first_edge; e < end_edge; e++) {
    const GraphIndex::edge_view &v = index_.edge_views[e];
    if (!follows(v, forward)) continue;
    __builtin_prefetch(v.target_sequence + (enters_forward(v.label) ? k1 : v.target_length - k1 - 1));
    __builtin_prefetch(index_.edge_views.data() + v.target_edges);
  }
  extension_stack.push_back(
      {node, length, offset, own, forward, false, first_edge, end_edge, kNoEdge, max_substitutions + 1});
  return {false, {0, false}};
}

// The top frame takes the answer of the edge it tried last, when known, and
// moves on to its next edge that the extension follows; kNoEdge when none
// is left.
uint32_t ReadMapper::next_edge(const step &last) {
  extension_frame &f = extension_stack.back();
  if (last.known && last.answer.ok) {
    if (last.answer.count < f.best) {
      f.choice = f.edge - 1;
      f.best = last.answer.count;
      f.unique = true;
    } else if (last.answer.count == f.best) {
      f.unique = false;
    }
  }
  const GraphIndex::edge_view *edges = index_.edge_views.data();
  while (f.edge < f.end && !follows(edges[f.edge], f.forward)) f.edge++;
  return f.edge < f.end ? f.edge++ : kNoEdge;
}

// Explores the continuations of the frames on the stack, depth first and in
// edge order, until the bottom frame is settled. At each node the single
// successor with strictly the fewest substitutions is chosen; a tie, or no
// successor at all, fails with kNoUniqueContinuation.
ReadMapper::extension ReadMapper::extend(int read_len, const char *read, bool right) {
  const int k1 = index_.k - 1;
  step last{false, {0, false}};
  for (;;) {
    const uint32_t e = next_edge(last);
    if (e != kNoEdge) {
      // The first read letter beyond the node's end lies at the target's
      // position k - 1, just after the letters it shares with the node.
      const extension_frame &top = extension_stack.back();
      const int read_pos = top.length - top.offset;
      const GraphIndex::edge_view &v = index_.edge_views[e];
      last = enter(v.target, v.target_sequence, v.target_length, v.target_edges, v.target_edges_end, read, read_len,
                   read_pos, k1, enters_forward(v.label), right);
      continue;
    }
    const extension_frame done = extension_stack.back();
    extension_stack.pop_back();
    extension answer;
    if (done.choice == kNoEdge || !done.unique) {
      answer = {kNoUniqueContinuation, false};
      positions.store(done.node, right, done.offset, answer.count, kNoEdge);
    } else {
      answer.count = done.own + done.best;
      answer.ok = answer.count <= max_substitutions;
      positions.store(done.node, right, done.offset, answer.count, done.choice);
    }
    if (extension_stack.empty()) return answer;
    last = {true, answer};
  }
}

ReadMapper::extension ReadMapper::map_fragment(uint32_t node, const char *read, int read_len, int read_pos,
                                               int node_pos, bool forward, bool right) {
  const GraphIndex::node_view &v = index_.node_views[node];
  const step first = enter(node, v.sequence, v.length, v.first_edge, (&v)[1].first_edge, read, read_len, read_pos,
                           node_pos, forward, right);
  return first.known ? first.answer : extend(read_len, read, right);
}

ReadMapper::seed_placement ReadMapper::map_approx_a_fragment(int node_pos, int read_pos, uint32_t node,
                                                             const char *read, const char *reversed_read,
                                                             int read_len) {
  const seed_placement none{false, 0, kNoEdge, kNoEdge};
  const int k = index_.k;
  const GraphIndex::node_view &v = index_.node_views[node];
  const int length = v.length;
  const int offset = node_pos - read_pos;

  // Right extension, from the end of the seed.
  extension right;
  if (const position_entry *e = positions.find(node, true, offset)) {
    right = {e->count, e->count <= max_substitutions};
  } else {
    // The seed matched through its code; a code keeps only the last 32
    // letters, so longer seeds have their first letters compared here.
    int own = 0;
    if (k > 32) own = count_substitutions(v.sequence, length, true, node_pos, read, read_pos + k - 32, read_pos, 0);
    if (own <= max_substitutions)
      own = count_substitutions(v.sequence, length, true, node_pos + k, read, read_len, read_pos + k, own);
    const step first = settle(node, length, v.first_edge, (&v)[1].first_edge, offset, own, true, true, read_len);
    right = first.known ? first.answer : extend(read_len, read, true);
  }
  if (!right.ok) return none;
  const uint32_t right_edge = positions.find(node, true, offset)->next;

  // Left extension, on the reversed read, from the start of the seed: in the
  // reversed read the letters before the seed start at read_len - read_pos,
  // in the node's reverse complement at length - node_pos.
  const extension left =
      map_fragment(node, reversed_read, read_len, read_len - read_pos, length - node_pos, false, false);
  if (!left.ok || right.count + left.count > max_substitutions) return none;
  const uint32_t left_edge = positions.find(node, false, (length - node_pos) - (read_len - read_pos))->next;
  return {true, right.count + left.count, left_edge, right_edge};
}

void ReadMapper::map_strand(const char *read, const char *reversed, int len, int strand,
                            std::vector<placement> &found, std::vector<Edge_dbg *> &paths,
                            std::vector<Edge_dbg *> &reverses) {
  const int k = index_.k;
  candidates_.clear();
  // Consecutive windows mostly hit one alignment; its right map already
  // holds the offset once the first of them has been tried. The windows of a
  // run after its first hit the same alignment as the first.
  int last_seq = -1, last_offset = 0;
  for (const SeedHits::run &r : hits_.runs(strand)) {
    const int p = r.first;
    for (const couple *c = r.begin(), *end = r.end(); c < end; c++) {
      const int offset = c->pos - p;
      if (c->seq == last_seq && offset == last_offset) continue;
      last_seq = c->seq;
      last_offset = offset;
      const uint32_t node = static_cast<uint32_t>(c->seq);
      if (positions.find(node, true, offset)) continue;
      const GraphIndex::node_view &v = index_.node_views[node];
      if (strand == 1 && v.palindromic) continue;
      const seed_placement placed = map_approx_a_fragment(c->pos, p, node, read, reversed, len);
      if (placed.placed) candidates_.push_back({placed.count, placed.left, placed.right, node, offset, v.graph});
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
    p.node = index_.node_views[c.node].node;
    p.offset = c.offset;
    p.left = static_cast<uint32_t>(paths.size());
    read_back(c.left, k1 - c.offset - len, false, paths, reverses);
    p.left_count = static_cast<uint32_t>(paths.size()) - p.left;
    p.right = static_cast<uint32_t>(paths.size());
    read_back(c.right, c.offset + k1 - index_.node_views[c.node].length, true, paths, reverses);
    p.right_count = static_cast<uint32_t>(paths.size()) - p.right;
    found.push_back(p);
  }
  positions.clear();
}

void ReadMapper::map_read(char *read, int len, std::vector<placement> &found, std::vector<Edge_dbg *> &paths,
                          std::vector<Edge_dbg *> &reverses) {
  if (len > kLongestMappedRead) return;
  upper_case_and_reverse(read, len, reversed_);
  hits_.find(index_, read, reversed_.data(), len);
  if (hits_.has_hits(0)) map_strand(read, reversed_.data(), len, 0, found, paths, reverses);
  if (hits_.has_hits(1)) {
    const char *restored = read;
    if (!restores(read, len)) {
      restored_.assign(reversed_);
      revcomp(&restored_[0], len);
      restored = restored_.data();
    }
    map_strand(reversed_.data(), restored, len, 1, found, paths, reverses);
  }
}
