#include "GraphIndex.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "DeBruijnGraph.h"
#include "fatal.h"
#include "nucleotide.h"
#include "seed_index_builder.h"
#include "seed_windows.h"

GraphIndex::GraphIndex(const std::vector<DBG *> &graphs, int k)
    : graph_count(static_cast<int>(graphs.size())),
      k(k),
      seed_table(nullptr),
      total_seeds(0),
      seeds_count(AllocateHashTable(8)) {
  for (size_t g = 0; g < graphs.size(); g++) {
    nodes.insert(nodes.end(), graphs[g]->nodes.begin(), graphs[g]->nodes.end());
    node_graph.resize(nodes.size(), static_cast<int>(g));
  }
}

GraphIndex::~GraphIndex() {
  free(seed_table);
  FreeHashTable(seeds_count);
  filter.release();
}

namespace {

// Records read at random are loaded this many ahead of their use.
constexpr size_t kAhead = 64;

// Both index flags, which most windows of a graph have: only the windows
// without them are written, with kWritten.
constexpr uint8_t kBoth = GraphIndex::kSeedOnce | GraphIndex::kNoReverse, kWritten = 16;

// The window flags that depend on the index, found part by part while the
// index is built: kSeedOnce where the window's seed occurs once, kNoReverse
// where its reverse complement occurs nowhere. One byte per node position,
// written only where a window lacks one of them. A seed whose count
// saturates may have windows the index does not list: its code is kept, for
// a pass over the nodes to flag all of them. Every position starts at most
// one window, so every byte has one writer.
class seed_flagger : public seed_visitor {
 public:
  struct kept_seed {
    uint64_t code;
    uint8_t flags;
    bool operator<(const kept_seed &o) const { return code < o.code; }
  };

  seed_flagger(const std::vector<uint64_t> &window_base, uint8_t *flags) : window_base_(window_base), flags_(flags) {}

  bool wants_reverses() const override { return true; }
  void visit(const HashTable *, const HashEntry *seeds, size_t count, const couple *occurrences,
             const uint8_t *reverse_present) override {
    if (!count) return;
    // The part's blocks lie end to end; the bytes they flag, at random, are
    // loaded a few occurrences ahead.
    const uint64_t end = seed_info_offset(seeds[count - 1].value) + seed_info_count(seeds[count - 1].value);
    const auto place = [&](uint64_t j) {
      return window_base_[occurrences[j].seq] + static_cast<uint64_t>(occurrences[j].pos);
    };
    for (size_t i = 0; i < count; i++) {
      const uint64_t n = seed_info_count(seeds[i].value), first = seed_info_offset(seeds[i].value);
      const uint8_t flags = (n == 1 ? GraphIndex::kSeedOnce : 0) | (reverse_present[i] ? 0 : GraphIndex::kNoReverse);
      if (n == mask_nbseed) {
        std::lock_guard<std::mutex> hold(lock_);
        saturated.push_back({seeds[i].key, static_cast<uint8_t>(flags | kWritten)});
      }
      if (flags == kBoth) continue;
      for (uint64_t j = first; j < first + n; j++) {
        if (j + 2 * kAhead < end) __builtin_prefetch(&window_base_[occurrences[j + 2 * kAhead].seq]);
        if (j + kAhead < end) __builtin_prefetch(flags_ + place(j + kAhead), 1);
        flags_[place(j)] = flags | kWritten;
      }
    }
  }
  std::vector<kept_seed> saturated;

 private:
  const std::vector<uint64_t> &window_base_;
  uint8_t *flags_;
  std::mutex lock_;
};

// The index node number of every node, by its address: an open-addressing
// table of addresses and numbers.
class node_numbers {
 public:
  // Room for this many nodes.
  explicit node_numbers(size_t nodes) {
    size_t slots = 16;
    while (slots < 2 * nodes) slots <<= 1;
    slots_.assign(slots, slot{nullptr, 0});
    mask_ = slots - 1;
  }
  void add(const Node_dbg *node, uint32_t number) {
    size_t at = home(node);
    while (slots_[at].node) at = (at + 1) & mask_;
    slots_[at] = slot{node, number};
  }
  // The number of a node of the index.
  uint32_t of(const Node_dbg *node) const {
    for (size_t at = home(node);; at = (at + 1) & mask_) {
      const slot &s = slots_[at];
      check(s.node != nullptr, "edge target among the indexed nodes");
      if (s.node == node) return s.number;
    }
  }

 private:
  struct slot {
    const Node_dbg *node;
    uint32_t number;
  };
  size_t home(const Node_dbg *node) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) * 0x9E3779B97F4A7C15ULL) >> 20) & mask_;
  }
  std::vector<slot> slots_;
  size_t mask_;
};

}  // namespace

void GraphIndex::index_nodes() {
  std::vector<seed_text> texts(nodes.size());
  window_base.assign(nodes.size() + 1, 0);
  for (size_t n = 0; n < nodes.size(); n++) {
    texts[n] = seed_text{nodes[n]->fragment.sequence, nodes[n]->fragment.length};
    window_base[n + 1] = window_base[n] + static_cast<uint64_t>(nodes[n]->fragment.length);
  }
  // Seeds above 32 letters get no flags. Calloc'd: the pages no flag is
  // written to are never touched.
  const bool flagged = k <= 32;
  uint8_t *seed_flags = flagged ? static_cast<uint8_t *>(xcalloc(window_base.back() + 1, 1, "window flags")) : nullptr;
  seed_flagger flagger(window_base, seed_flags);
  const built_seed_index built = build_seed_index(texts, k, 1, threads, &filter, flagged ? &flagger : nullptr);
  total_seeds = built.windows;
  kept_occurrences = built.kept;
  FreeHashTable(seeds_count);
  seeds_count = built.table;
  free(seed_table);
  seed_table = built.occurrences;
  if (!flagger.saturated.empty()) {
    std::vector<seed_flagger::kept_seed> &saturated = flagger.saturated;
    std::sort(saturated.begin(), saturated.end());
    for (size_t n = 0; n < nodes.size(); n++)
      for_each_seed_window(texts[n].text, texts[n].length, k, 1, [&](int p, uint64_t code) {
        const auto it = std::lower_bound(saturated.begin(), saturated.end(), seed_flagger::kept_seed{code, 0});
        if (it != saturated.end() && it->code == code) seed_flags[window_base[n] + static_cast<uint64_t>(p)] = it->flags;
      });
  }
  flag_windows(seed_flags);
  free(seed_flags);
  view_graph();
}

void GraphIndex::view_graph() {
  const size_t n = nodes.size();
  check(n < UINT32_MAX, "nodes of the index numbered in 32 bits");
  node_views.assign(n + 1, node_view{nullptr, nullptr, 0, 0, 0, false});
  // A graph whose nodes lie in one block in their order, as those of a
  // loaded graph do, gives each edge's target number by its address; the
  // nodes of other graphs are numbered through a table.
  std::vector<uintptr_t> block(graph_count, 0);  // the address of the graph's first node
  std::vector<size_t> first(graph_count, n), end(graph_count, n);
  std::vector<uint8_t> in_block(graph_count, 1);
  uint64_t edges = 0;
  for (size_t i = 0; i < n; i++) {
    Node_dbg *x = nodes[i];
    const int g = node_graph[i];
    const uintptr_t address = reinterpret_cast<uintptr_t>(x);
    end[g] = i + 1;
    if (first[g] == n) {
      first[g] = i;
      block[g] = address;
    } else if (address != block[g] + (i - first[g]) * sizeof(Node_dbg)) {
      in_block[g] = 0;
    }
    node_views[i] = node_view{x->fragment.sequence, x, static_cast<uint32_t>(edges), x->fragment.length, g,
                              x->fragment.isPalindromic()};
    edges += x->edges.size();
    check(edges < UINT32_MAX, "edges of the index numbered in 32 bits");
  }
  node_views[n].first_edge = static_cast<uint32_t>(edges);
  size_t tabled = 0;
  for (size_t i = 0; i < n; i++) tabled += !in_block[node_graph[i]];
  node_numbers numbers(tabled);
  for (size_t i = 0; i < n; i++)
    if (!in_block[node_graph[i]]) numbers.add(nodes[i], static_cast<uint32_t>(i));

  edge_views.assign(edges, edge_view{nullptr, nullptr, 0, 0, 0, 0, 0, 0, false});
  reverse_edges.assign(edges, nullptr);
  const int view_threads = n >= 4096 ? std::max(threads, 1) : 1;
  // The edges' targets as node numbers, then what the view keeps of them,
  // loading the targets' records a few edges ahead.
#pragma omp parallel for num_threads(view_threads) if (view_threads > 1) schedule(static)
  for (size_t i = 0; i < n; i++) {
    const int g = node_graph[i];
    uint32_t j = node_views[i].first_edge;
    for (Edge_dbg *e : nodes[i]->edges) {
      uint32_t t;
      if (in_block[g]) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(e->target_node) - block[g];
        t = static_cast<uint32_t>(first[g] + offset / sizeof(Node_dbg));
        check(offset % sizeof(Node_dbg) == 0 && t < end[g], "edge target among the graph's nodes");
      } else {
        t = numbers.of(e->target_node);
      }
      edge_views[j].edge = e;
      edge_views[j].label = e->label;
      edge_views[j++].target = t;
    }
  }
#pragma omp parallel for num_threads(view_threads) if (view_threads > 1) schedule(static)
  for (uint64_t j = 0; j < edges; j++) {
    if (j + kAhead < edges) {
      __builtin_prefetch(&node_views[edge_views[j + kAhead].target]);
      __builtin_prefetch(&window_base[edge_views[j + kAhead].target]);
    }
    edge_view &v = edge_views[j];
    const node_view &target = node_views[v.target];
    v.target_sequence = target.sequence;
    v.target_length = target.length;
    v.target_edges = target.first_edge;
    v.target_edges_end = node_views[v.target + 1].first_edge;
    v.target_window_base = window_base[v.target];
    v.enterable = target.length >= k && (enters_forward(v.label) || !target.palindromic);
  }
  // The reverse of every edge, found as Edge_dbg::reverse_if_any finds it,
  // in the views: among the target's edges with the reverse label, the first
  // whose own first way back (to the target, with this label) is this edge;
  // none when an edge with the reverse label has no way back at all.
#pragma omp parallel for num_threads(view_threads) if (view_threads > 1) schedule(static)
  for (size_t i = 0; i < n; i++) {
    for (uint32_t j = node_views[i].first_edge; j < node_views[i + 1].first_edge; j++) {
      // The targets' edges, read at random, are loaded a few edges ahead.
      if (j + kAhead < edges) __builtin_prefetch(&edge_views[edge_views[j + kAhead].target_edges]);
      const edge_view &v = edge_views[j];
      Edge_dbg *reverse = nullptr;
      for (uint32_t d = v.target_edges; d < v.target_edges_end; d++) {
        const edge_view &w = edge_views[d];
        if (w.label != reverse_label(v.label)) continue;
        uint32_t back = w.target_edges;
        while (back < w.target_edges_end &&
               (edge_views[back].target != v.target || edge_views[back].label != reverse_label(w.label)))
          back++;
        if (back == w.target_edges_end) break;
        if (back == j) {
          reverse = w.edge;
          break;
        }
      }
      reverse_edges[j] = reverse;
    }
  }
}

void GraphIndex::flag_windows(const uint8_t *seed_flags) {
  const uint64_t positions = window_base.back();
  const uint64_t words = (positions + 15) / 16;
  // Two words more, without flags, so that 16 positions can be read from any
  // position up to the last one.
  window_flags.assign(words + 2, 0);
  // Blocks of whole words, so that each word has one writer.
  constexpr uint64_t block_words = 4096;
  const uint64_t blocks = (words + block_words - 1) / block_words;
  const int block_threads = static_cast<int>(std::min<uint64_t>(std::max(threads, 1), blocks));
#pragma omp parallel for num_threads(block_threads) if (block_threads > 1) schedule(dynamic, 1)
  for (uint64_t b = 0; b < blocks; b++) {
    const uint64_t from = b * block_words * 16, to = std::min(positions, from + block_words * 16);
    size_t n = std::upper_bound(window_base.begin(), window_base.end(), from) - window_base.begin() - 1;
    for (uint64_t at = from; at < to; n++) {
      const Fragment &f = nodes[n]->fragment;
      const uint64_t end = std::min(to, window_base[n + 1]);
      // A window is indexed at p when the first letter from p that is not
      // a valid nucleotide, `invalid`, lies k letters on or more.
      int p = static_cast<int>(at - window_base[n]), invalid = p - 1;
      for (; at < end; at++, p++) {
        uint64_t nibble = static_cast<uint64_t>(NT2int(f.sequence[p]));
        if (seed_flags) {
          if (invalid < p)
            for (invalid = p; invalid < f.length && valid_character(f.sequence[invalid]);) invalid++;
          const uint8_t written = seed_flags[at];
          nibble |= written ? written & kBoth : (p + k <= invalid ? kBoth : 0);
        }
        window_flags[at >> 4] |= nibble << ((at & 15) * 4);
      }
    }
  }
}

std::vector<GraphIndex::graph_seeds> GraphIndex::seeds_per_graph() const {
  std::vector<graph_seeds> figures(graph_count);
  if (graph_count == 1) {  // the whole index
    figures[0].windows = static_cast<long long>(kept_occurrences);
    figures[0].distinct = static_cast<long long>(HashEntryCount(seeds_count));
    return figures;
  }
  // Every seed owns one block of the seed table; a graph has one distinct
  // seed per block in which it occurs.
  std::vector<uint64_t> last_block(graph_count, 0);
  uint64_t block = 0;
  for (const HashEntry *e = HashFirstBucket(seeds_count); e; e = HashNextBucket(seeds_count)) {
    block++;
    const couple *c = seed_table + seed_info_offset(e->value);
    for (const couple *end = c + seed_info_count(e->value); c < end; c++) {
      const int g = node_graph[c->seq];
      figures[g].windows++;
      if (last_block[g] != block) {
        last_block[g] = block;
        figures[g].distinct++;
      }
    }
  }
  return figures;
}
