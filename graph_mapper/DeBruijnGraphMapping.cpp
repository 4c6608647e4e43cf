// Checking, indexing and placing reads on graphs: the consistency check of
// linked nodes, the seed index over the node sequences, the memoised
// extension of a read through nodes and edges, and coverage recording.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "ReadMapper.h"
#include "fatal.h"
#include "nucleotide.h"
#include "seed_index.h"
#include "seed_index_builder.h"
#include "seed_windows.h"

namespace {

// Count stored when no unique continuation exists.
constexpr int kNoUniqueContinuation = INT_MAX;

inline char complement(char c) { return static_cast<char>(comp[static_cast<unsigned char>(c)]); }

// Whether an extension walking a node in orientation `forward` takes edge e.
// Nodes shorter than k letters are never entered: they would not move the
// read on, and no k-mer graph holds them.
inline bool follows(const Edge_dbg *e, bool forward, int k) {
  if (leaves_forward(e->label) != forward) return false;
  const Node_dbg *t = e->target_node;
  if (t->fragment.length < k) return false;
  return enters_forward(e->label) || !t->fragment.isPalindromic();
}

// Adds one to the counters of read set j at positions [from, to) of node f,
// each counter stopping at its cap.
void raise(CoverageCounters &counters, const Mapped_Fragment &f, int j, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, f.length);
  if (from < to && f.counters_at != kUncounted)
    counters.raise_positions(j, f.counters_at + static_cast<uint64_t>(from), f.counters_at + static_cast<uint64_t>(to));
}

// Raises the counters of read set j along a path: every node but the farthest
// is covered whole, the farthest on `farthest_letters` letters at the end by
// which the path enters it.
void raise_path(CoverageCounters &counters, const std::vector<Edge_dbg *> &path, int j, int farthest_letters) {
  for (size_t i = 0; i < path.size(); i++) {
    const Mapped_Fragment &f = path[i]->target_node->fragment;
    if (i + 1 < path.size())
      raise(counters, f, j, 0, f.length);
    else if (enters_forward(path[i]->label))
      raise(counters, f, j, 0, farthest_letters);
    else
      raise(counters, f, j, f.length - farthest_letters, f.length);
  }
}

}  // namespace

namespace {

// The window flags that depend on the index, one byte per node position,
// found part by part while the index is built: kSeedOnce where the window's
// seed occurs once, kNoReverse where its reverse complement occurs nowhere.
// Every position starts at most one window, so every byte has one writer.
class seed_flagger : public seed_visitor {
 public:
  seed_flagger(const std::vector<uint64_t> &window_base, uint8_t *flags) : window_base_(window_base), flags_(flags) {}

  bool wants_reverses() const override { return true; }
  void visit(const HashTable *, const HashEntry *seeds, size_t count, const couple *occurrences,
             const uint8_t *reverse_present) override {
    for (size_t i = 0; i < count; i++) {
      const uint64_t n = seed_info_count(seeds[i].value), first = seed_info_offset(seeds[i].value);
      const uint8_t flags = (n == 1 ? GraphIndex::kSeedOnce : 0) | (reverse_present[i] ? 0 : GraphIndex::kNoReverse);
      if (!flags) continue;
      for (uint64_t j = first; j < first + n; j++)
        flags_[window_base_[occurrences[j].seq] + static_cast<uint64_t>(occurrences[j].pos)] = flags;
    }
  }

 private:
  const std::vector<uint64_t> &window_base_;
  uint8_t *flags_;
};

}  // namespace

void GraphIndex::index_nodes() {
  std::vector<seed_text> texts(nodes.size());
  window_base.assign(nodes.size() + 1, 0);
  for (size_t n = 0; n < nodes.size(); n++) {
    texts[n] = seed_text{nodes[n]->fragment.sequence, nodes[n]->fragment.length};
    window_base[n + 1] = window_base[n] + static_cast<uint64_t>(nodes[n]->fragment.length);
  }
  // Seeds above 32 letters get no flags.
  std::vector<uint8_t> seed_flags(k <= 32 ? window_base.back() : 0, 0);
  seed_flagger flagger(window_base, seed_flags.data());
  const built_seed_index built = build_seed_index(texts, k, 1, threads, &filter, k <= 32 ? &flagger : nullptr);
  total_seeds = built.windows;
  FreeHashTable(seeds_count);
  seeds_count = built.table;
  free(seed_table);
  seed_table = built.occurrences;
  flag_windows(seed_flags);
}

void GraphIndex::flag_windows(const std::vector<uint8_t> &seed_flags) {
  const uint64_t positions = window_base.back();
  window_flags.assign((positions + 15) / 16, 0);
  // Blocks of whole words, so that each word has one writer.
  constexpr uint64_t block_words = 4096;
  const uint64_t blocks = (window_flags.size() + block_words - 1) / block_words;
  const int block_threads = static_cast<int>(std::min<uint64_t>(std::max(threads, 1), blocks));
#pragma omp parallel for num_threads(block_threads) if (block_threads > 1) schedule(dynamic, 1)
  for (uint64_t b = 0; b < blocks; b++) {
    const uint64_t from = b * block_words * 16, to = std::min(positions, from + block_words * 16);
    size_t n = std::upper_bound(window_base.begin(), window_base.end(), from) - window_base.begin() - 1;
    for (uint64_t at = from; at < to; n++) {
      const Fragment &f = nodes[n]->fragment;
      const uint64_t end = std::min(to, window_base[n + 1]);
      for (const char *letter = f.sequence + (at - window_base[n]); at < end; at++, letter++) {
        const uint64_t nibble = static_cast<uint64_t>(NT2int(*letter)) | (seed_flags.empty() ? 0 : seed_flags[at]);
        window_flags[at >> 4] |= nibble << ((at & 15) * 4);
      }
    }
  }
}

int ReadMapper::count_substitutions(const Node_dbg *N, bool forward, int np, const char *read, int read_len, int rp,
                             int count) const {
  const Fragment &f = N->fragment;
  const int n = std::min(f.length - np, read_len - rp);
  if (forward) {
    const char *s = f.sequence + np;
    for (int i = 0; i < n; i++) {
      const char x = s[i];
      if (x != read[rp + i] && !is_wildcard(x) && ++count > max_substitutions) return max_substitutions + 1;
    }
  } else {
    // Position np of the reverse complement is the complement of letter
    // length - 1 - np of the text.
    const char *s = f.sequence + f.length - 1 - np;
    for (int i = 0; i < n; i++) {
      const char x = complement(s[-i]);
      if (x != read[rp + i] && !is_wildcard(x) && ++count > max_substitutions) return max_substitutions + 1;
    }
  }
  return count;
}

// First steps of the extension from N: the memoised answer, the node's own
// letters, the end of the read. True when the answer is known (count, ok);
// false when the continuation through N's edges is still to be explored, in
// which case a frame for N is on the stack.
bool ReadMapper::enter(Node_dbg *N, const char *read, int read_len, int rp, int np, bool forward, bool right, int &count,
                bool &ok) {
  const int offset = np - rp;
  if (const position_entry *e = positions.find(N, right, offset)) {
    count = e->count;
    ok = count <= max_substitutions;
    return true;
  }
  const int own = count_substitutions(N, forward, np, read, read_len, rp, 0);
  return settle(N, offset, own, forward, right, read_len, count, ok);
}

bool ReadMapper::settle(Node_dbg *N, int offset, int own, bool forward, bool right, int read_len, int &count, bool &ok) {
  if (own > max_substitutions) {
    positions.store(N, right, offset, own, nullptr);
    count = own;
    ok = false;
    return true;
  }
  if (N->fragment.length - offset >= read_len) {  // the read ends within N
    positions.store(N, right, offset, own, nullptr);
    count = own;
    ok = true;
    return true;
  }
  extension_stack.push_back({N, offset, own, forward, 0, max_substitutions + 1, nullptr, false});
  return false;
}

// Explores the continuations of the frames on the stack, depth first and in
// edge order, until the bottom frame is settled. At each node the single
// successor with strictly the fewest substitutions is chosen; a tie, or no
// successor at all, fails with kNoUniqueContinuation.
bool ReadMapper::extend(int read_len, const char *read, bool right, int &count) {
  const int k1 = index_.k - 1;
  bool have_result = false;
  int result_count = 0;
  bool result_ok = false;
  for (;;) {
    extension_frame &f = extension_stack.back();
    if (have_result) {  // the answer of the edge just tried
      have_result = false;
      if (result_ok) {
        Edge_dbg *e = f.node->edges[f.edge - 1];
        if (result_count < f.best) {
          f.choice = e;
          f.best = result_count;
          f.unique = true;
        } else if (result_count == f.best) {
          f.unique = false;
        }
      }
    }
    const std::vector<Edge_dbg *> &edges = f.node->edges;
    while (f.edge < edges.size() && !follows(edges[f.edge], f.forward, k1 + 1)) f.edge++;
    if (f.edge < edges.size()) {
      Edge_dbg *e = edges[f.edge++];
      // The first read letter beyond N's end lies at the target's position
      // k - 1, just after the letters it shares with N.
      const int rp = f.node->fragment.length - f.offset;
      have_result = enter(e->target_node, read, read_len, rp, k1, enters_forward(e->label), right, result_count,
                          result_ok);  // may push a frame and move f
      continue;
    }
    if (!f.choice || !f.unique) {
      result_count = kNoUniqueContinuation;
      result_ok = false;
      positions.store(f.node, right, f.offset, result_count, nullptr);
    } else {
      result_count = f.own + f.best;
      result_ok = result_count <= max_substitutions;
      positions.store(f.node, right, f.offset, result_count, f.choice);
    }
    extension_stack.pop_back();
    if (extension_stack.empty()) {
      count = result_count;
      return result_ok;
    }
    have_result = true;
  }
}

bool ReadMapper::map_fragment(Node_dbg *N, const char *read, int read_len, int rp, int np, bool forward, int &count,
                       bool right) {
  bool ok;
  if (enter(N, read, read_len, rp, np, forward, right, count, ok)) return ok;
  return extend(read_len, read, right, count);
}

bool ReadMapper::map_approx_a_fragment(int a, int b, Node_dbg *N, const char *read, const char *reversed_read, int read_len,
                                int &count, Edge_dbg *&left, Edge_dbg *&right) {
  const int k = index_.k;
  const int length = N->fragment.length;
  const int offset = a - b;

  // Right extension, from the end of the seed.
  int right_count;
  if (const position_entry *e = positions.find(N, true, offset)) {
    right_count = e->count;
    if (right_count > max_substitutions) return false;
  } else {
    // The seed matched through its code; a code keeps only the last 32
    // letters, so longer seeds have their first letters compared here.
    int own = 0;
    if (k > 32) own = count_substitutions(N, true, a, read, b + k - 32, b, 0);
    if (own <= max_substitutions) own = count_substitutions(N, true, a + k, read, read_len, b + k, own);
    bool ok;
    if (settle(N, offset, own, true, true, read_len, right_count, ok)) {
      if (!ok) return false;
    } else if (!extend(read_len, read, true, right_count)) {
      return false;
    }
  }
  right = positions.find(N, true, offset)->next;

  // Left extension, on the reversed read, from the start of the seed: in the
  // reversed read the letters before the seed start at read_len - b, in N's
  // reverse complement at length - a.
  int left_count;
  if (!map_fragment(N, reversed_read, read_len, read_len - b, length - a, false, left_count, false)) return false;
  if (right_count + left_count > max_substitutions) return false;
  left = positions.find(N, false, (length - a) - (read_len - b))->next;
  count = right_count + left_count;
  return true;
}

// Checks that every edge of a path leaves its source in the orientation the
// walk has reached there; on a mismatch writes the path's messages.
static bool path_is_walkable(const std::vector<Edge_dbg *> &path, bool forward, const char *side,
                             GraphMessages &messages) {
  for (size_t i = 0; i < path.size(); i++) {
    const Edge_dbg *e = path[i];
    if (leaves_forward(e->label) != forward) {
      if (i + 1 < path.size()) {
        for (size_t d = 0; d + 1 < path.size(); d++) {
          const char *text = label_text(path[d]->label);
          messages.out("--%c%c-->%d", text[0], text[1], path[d]->target_node->id);
        }
      }
      messages.err("%s: Impossible to be in %s, leaving with label %d\n", side, forward ? "forward" : "revcomp",
              e->label);
      return false;
    }
    forward = enters_forward(e->label);
  }
  return true;
}

bool DBG::populate_given_paths(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right,
                               Node_dbg *S, int offset, int j, int read_len, int k, GraphMessages *messages) {
  const int k1 = k - 1;
  int left_sum = 0;
  for (const Edge_dbg *e : left) left_sum += e->target_node->fragment.length - k1;
  const int first = offset + left_sum;  // where the read begins in the farthest left node
  if (first < 0) return false;
  GraphMessages now(true);
  GraphMessages &to = messages ? *messages : now;
  if (!path_is_walkable(left, false, "Left", to) || !path_is_walkable(right, true, "Right", to)) return false;

  const int start_length = S->fragment.length;
  raise(counters, S->fragment, j, offset, offset + read_len);

  if (!left.empty()) raise_path(counters, left, j, left.back()->target_node->fragment.length - first);
  if (!right.empty()) {
    int right_sum = 0;
    for (const Edge_dbg *e : right) right_sum += e->target_node->fragment.length - k1;
    const Mapped_Fragment &farthest = right.back()->target_node->fragment;
    raise_path(counters, right, j, farthest.length + offset + read_len - right_sum - start_length);
  }
  for (Edge_dbg *e : left) e->increase_coverage(counters, j);
  for (Edge_dbg *e : right) e->increase_coverage(counters, j);
  return true;
}
