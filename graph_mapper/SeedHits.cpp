#include "SeedHits.h"

#include "GraphIndex.h"
#include "edge_label.h"
#include "nucleotide.h"
#include "seed_windows.h"

namespace {

// How many windows before the end of a node the flags past it are loaded.
constexpr int kCrossingAhead = 8;

inline unsigned flags_at(const GraphIndex &index, uint64_t at) {
  return static_cast<unsigned>(index.window_flags[at >> 4] >> ((at & 15) * 4)) & 15;
}

// The seed code of the k letters at `at`, from their nucleotide codes.
inline uint64_t code_at(const GraphIndex &index, uint64_t at, int k) {
  uint64_t code = 0;
  for (int x = 0; x < k; x++) code = (code << 2) | (flags_at(index, at + static_cast<uint64_t>(x)) & 3);
  return code;
}

}  // namespace

void SeedHits::find(const GraphIndex &index, const char *read, const char *reversed, int len) {
  const int k = index.k;
  const int windows = len >= k ? len - k + 1 : 0;
  lookups_ = 0;
  hits_[0] = hits_[1] = false;
  blocks_[0].resize(windows);
  blocks_[1].resize(windows);
  if (!windows) return;
  block *const forward = blocks_[0].data(), *const backward = blocks_[1].data();
  const bool shortcuts = k <= 32;

  // The codes of the current windows: the read's rolls forward, that of its
  // reverse complement backward.
  const uint64_t mask = seed_code_mask(k);
  uint64_t code[2] = {0, code_seed(reversed + windows - 1, k)};
  for (int x = 0; x < k - 1; x++) code[0] = roll_seed_code(code[0], read[x], mask);

  auto look_up = [&](block &b, uint64_t c) {
    uint64_t start;
    b.count = 0;
    if (!index.may_hold(c)) return;
    lookups_++;
    if (!get_seed_info_code(index.seeds_count, c, &start, &b.count)) return;
    b.first = index.seed_table + start;
    if (b.count == 1) {
      b.at = index.window_base[b.first->seq] + static_cast<uint64_t>(b.first->pos);
      const GraphIndex::node_view &node = index.node_views[b.first->seq];
      b.length = node.length;
      b.edges = node.first_edge;
      b.edges_end = (&node)[1].first_edge;
      b.crossing_loaded = false;
      __builtin_prefetch(index.edge_views.data() + b.edges);
      __builtin_prefetch(node.sequence);
      __builtin_prefetch(node.sequence + node.length - 1);
    }
  };
  // Starts loading the flags that `cross` reads past the node of a single
  // occurrence, a few windows before the read gets there.
  auto prefetch_crossing = [&](block &b, int step) {
    const int pos = b.first->pos;
    if (b.crossing_loaded || (step > 0 ? pos + k + kCrossingAhead < b.length : pos > kCrossingAhead)) return;
    b.crossing_loaded = true;
    for (uint32_t e = b.edges; e < b.edges_end; e++) {
      const GraphIndex::edge_view &v = index.edge_views[e];
      if (leaves_forward(v.label) != (step > 0) || v.target_length < k) continue;
      const uint64_t at = v.target_window_base + (enters_forward(v.label) ? 0 : v.target_length - k);
      __builtin_prefetch(&index.window_flags[at >> 4]);
      __builtin_prefetch(&index.window_flags[(at + k - 1) >> 4]);
    }
  };
  // A single occurrence found without a lookup: at `at` of the window flags,
  // in a node of `length` letters with these edges.
  auto found_once = [](block &b, couple occurrence, uint64_t at, int32_t length, uint32_t edges, uint32_t edges_end,
                       bool crossing_loaded) {
    b.single = occurrence;
    b.first = &b.single;
    b.count = 1;
    b.at = at;
    b.length = length;
    b.edges = edges;
    b.edges_end = edges_end;
    b.crossing_loaded = crossing_loaded;
  };
  // Window b continues the window `from` by one letter (step 1: the new last
  // letter, step -1: the new first one) along the node of from's single
  // occurrence; the codes agree when that letter does. Flags are set only
  // where a window is indexed, so they also keep the window and its letters
  // inside the node.
  auto chain = [&](block &b, const block &from, int step, char letter) {
    if (from.count != 1 || (step < 0 && from.first->pos == 0)) return false;
    const uint64_t at = from.at + static_cast<uint64_t>(step);
    const unsigned flags = flags_at(index, at);
    if (!(flags & GraphIndex::kSeedOnce)) return false;
    const unsigned node_code = step > 0 ? flags_at(index, at + static_cast<uint64_t>(k) - 1) & 3 : flags & 3;
    if (node_code != static_cast<unsigned>(NT2int(letter))) return false;
    found_once(b, couple{from.first->seq, from.first->pos + step}, at, from.length, from.edges, from.edges_end,
               from.crossing_loaded);
    prefetch_crossing(b, step);
    return true;
  };
  // When the single occurrence of `from` is the last window of its node (step
  // 1) or its first (step -1), the next window along the read lies across an
  // edge that leaves the node that way, at the start of a target entered
  // forward (a window of the read) or at the end of one entered reverse (a
  // window of its reverse complement: the reverse complement of a window of
  // the read there). The first such window whose seed occurs once and has
  // the code of the read's window is its hit. Codes are compared whole, so
  // that links whose nodes do not overlap give no false hit.
  auto cross = [&](const block &from, int step, block &f, block &b, bool &known_f, bool &known_b) {
    if (from.count != 1 || (step > 0 ? from.first->pos + k != from.length : from.first->pos != 0)) return;
    for (uint32_t e = from.edges; e < from.edges_end; e++) {
      const GraphIndex::edge_view &v = index.edge_views[e];
      if (leaves_forward(v.label) != (step > 0) || v.target_length < k) continue;
      const bool forward = enters_forward(v.label);
      if (forward ? known_f : known_b) continue;
      const int pos = forward ? 0 : v.target_length - k;
      const uint64_t at = v.target_window_base + static_cast<uint64_t>(pos);
      if (!(flags_at(index, at) & GraphIndex::kSeedOnce) || code_at(index, at, k) != code[forward ? 0 : 1]) continue;
      block &to = forward ? f : b;
      found_once(to, couple{static_cast<int32_t>(v.target), pos}, at, v.target_length, v.target_edges,
                 v.target_edges_end, false);
      // Its edges are read at its end, its letters when the read is placed.
      __builtin_prefetch(index.edge_views.data() + v.target_edges);
      __builtin_prefetch(v.target_sequence);
      __builtin_prefetch(v.target_sequence + v.target_length - 1);
      (forward ? known_f : known_b) = true;
      return;
    }
  };
  // A window of valid letters whose single occurrence has no reverse
  // complement in the index: the same letters on the other strand have no hit.
  auto no_reverse = [&](const block &b) { return b.count == 1 && (flags_at(index, b.at) & GraphIndex::kNoReverse); };

  int invalid = 0;  // letters outside A, C, G, T in the current window of the read
  for (int x = 0; x < k - 1; x++) invalid += !valid_character(read[x]);
  int last_hit = 0;  // the strand whose previous window had hits is looked up first
  for (int i = 0; i < windows; i++) {
    const int j = windows - 1 - i;  // the same letters on the other strand
    invalid += !valid_character(read[i + k - 1]);
    code[0] = roll_seed_code(code[0], read[i + k - 1], mask);
    if (i > 0) {
      invalid -= !valid_character(read[i - 1]);
      code[1] = prepend_seed_code(code[1], reversed[j + (k > 32 ? k - 32 : 0)], k);
    }
    block &f = forward[i], &b = backward[j];
    bool known_f = false, known_b = false;
    if (shortcuts && i > 0) {
      known_f = chain(f, forward[i - 1], 1, read[i + k - 1]);
      known_b = chain(b, backward[j + 1], -1, reversed[j]);
      if (!known_f && !known_b) {
        cross(forward[i - 1], 1, f, b, known_f, known_b);
        cross(backward[j + 1], -1, f, b, known_f, known_b);
      }
    }
    if (shortcuts && !invalid && known_f != known_b) {
      if (known_f && no_reverse(f)) {
        b.count = 0;
        known_b = true;
      } else if (known_b && no_reverse(b)) {
        f.count = 0;
        known_f = true;
      }
    }
    if (!known_f && !known_b && !index.may_hold(code[0]) && !index.may_hold(code[1])) {
      // Neither the window's code nor that of its reverse complement is there.
      f.count = b.count = 0;
      known_f = known_b = true;
    }
    if (!known_f && !known_b) {
      if (last_hit == 0) {
        look_up(f, code[0]);
        known_f = true;
        if (shortcuts && !invalid && no_reverse(f)) {
          b.count = 0;
          known_b = true;
        }
      } else {
        look_up(b, code[1]);
        known_b = true;
        if (shortcuts && !invalid && no_reverse(b)) {
          f.count = 0;
          known_f = true;
        }
      }
    }
    if (!known_f) look_up(f, code[0]);
    if (!known_b) look_up(b, code[1]);
    hits_[0] |= f.count != 0;
    hits_[1] |= b.count != 0;
    if (f.count)
      last_hit = 0;
    else if (b.count)
      last_hit = 1;
  }
}
