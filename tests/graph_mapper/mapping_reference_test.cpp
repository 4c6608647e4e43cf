// Differential test of the read mapper: a small, slow and literal
// implementation of the placement rules (naive seed lookup over every node
// window, recursive memoised extension on reverse-complemented copies, one
// ordered map per direction, coverage raised node by node) is run beside the
// real mapper on random small graphs and reads. Both must give the same
// mapped count, node coverage rows, edge counters and output texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Bank.h"
#include "DeBruijnGraph.h"
#include "ReadMapper.h"
#include "fatal.h"
#include "graph_test_util.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

struct entry {
  int count;
  Edge_dbg *next;
};

std::string reverse_complement(std::string s) {
  revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

// The plain mapper, on its own copy of the graph.
class Reference {
 public:
  Reference(DBG &g, int k) : g_(g), k_(k), max_(g.max_substitutions) {}

  long long map_all(const std::vector<std::vector<std::string>> &sets) {
    long long tested = 0, mapped = 0;
    for (size_t j = 0; j < sets.size(); j++) {
      for (const std::string &original : sets[j]) {
        if (tested % 100000 == 0) progress(mapped, tested);
        tested++;
        std::string read = original;
        for (char &c : read)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (int strand = 0; strand < 2; strand++) {
          mapped += map_strand(read, strand, static_cast<int>(j));
          maps_[0].clear();
          maps_[1].clear();
          revcomp(&read[0], static_cast<int>(read.size()));
        }
      }
      progress(mapped, tested);
    }
    out += "\r";
    return mapped;
  }

  std::string out, err;

 private:
  using key = std::pair<const Node_dbg *, int>;

  void progress(long long mapped, long long tested) {
    char line[200];
    snprintf(line, sizeof line, "\r %lld read%s mapped among %lld read%s tested", mapped, mapped < 2 ? "" : "s",
             tested, tested > 1 ? "s" : "");
    out += line;
  }

  void store(bool right, const Node_dbg *n, int offset, int count, Edge_dbg *next) {
    maps_[right].insert({key(n, offset), entry{count, next}});  // never replaces
  }
  const entry *find(bool right, const Node_dbg *n, int offset) const {
    auto it = maps_[right].find(key(n, offset));
    return it == maps_[right].end() ? nullptr : &it->second;
  }

  static bool wildcard(char c) { return c == 'N' || c == '?' || c == '*'; }
  int compare(const std::string &text, int np, const std::string &read, int rp, int c) const {
    for (; np < static_cast<int>(text.size()) && rp < static_cast<int>(read.size()); np++, rp++)
      if (text[np] != read[rp] && !wildcard(text[np]) && ++c > max_) return max_ + 1;
    return c;
  }
  bool eligible(const Edge_dbg *e, bool forward) const {
    const bool leaves_f = e->label == FF || e->label == FR;
    const bool enters_f = e->label == FF || e->label == RF;
    if (leaves_f != forward) return false;
    // Nodes shorter than k would not move the read on; they are not entered.
    if (e->target_node->fragment.length < k_) return false;
    return enters_f || !e->target_node->fragment.isPalindromic();
  }

  // The choice among the eligible edges of N, from read position rp onwards
  // at N's end; stores under offset. Returns the stored count, or INT_MAX.
  int continue_from(Node_dbg *N, const std::string &read, int rp, bool forward, bool right, int offset, int own) {
    int best = max_ + 1;
    Edge_dbg *choice = nullptr;
    bool unique = false;
    for (Edge_dbg *e : N->edges) {
      if (!eligible(e, forward)) continue;
      int c;
      const bool enters_f = e->label == FF || e->label == RF;
      if (!map_fragment(e->target_node, read, rp, k_ - 1, enters_f, c, right)) continue;
      if (c < best) {
        best = c;
        choice = e;
        unique = true;
      } else if (c == best) {
        unique = false;
      }
    }
    if (!choice || !unique) {
      store(right, N, offset, INT_MAX, nullptr);
      return INT_MAX;
    }
    store(right, N, offset, own + best, choice);
    return own + best;
  }

  bool map_fragment(Node_dbg *N, const std::string &read, int rp, int np, bool forward, int &count, bool right) {
    const int offset = np - rp;
    if (const entry *e = find(right, N, offset)) {
      count = e->count;
      return count <= max_;
    }
    std::string text = N->fragment.sequence;
    if (!forward) text = reverse_complement(text);
    const int c = compare(text, np, read, rp, 0);
    const int L = N->fragment.length, R = static_cast<int>(read.size());
    if (c > max_) {
      store(right, N, offset, c, nullptr);
      count = c;
      return false;
    }
    if (L + (rp - np) >= R) {
      store(right, N, offset, c, nullptr);
      count = c;
      return true;
    }
    count = continue_from(N, read, rp - np + L, forward, right, offset, c);
    return count <= max_;
  }

  bool map_approx(int a, int b, Node_dbg *N, std::string &read, int &count, Edge_dbg *&left, Edge_dbg *&right) {
    const int offset = a - b, L = N->fragment.length, R = static_cast<int>(read.size());
    int c_r;
    if (const entry *e = find(true, N, offset)) {
      c_r = e->count;
      if (c_r > max_) return false;
    } else {
      const std::string text = N->fragment.sequence;
      int c = 0;
      // Letters of a long seed that its code does not hold.
      for (int i = 0; i < k_ - 32 && c <= max_; i++)
        if (text[a + i] != read[b + i] && !wildcard(text[a + i]) && ++c > max_) c = max_ + 1;
      if (c <= max_) c = compare(text, a + k_, read, b + k_, c);
      if (c > max_) {
        store(true, N, offset, c, nullptr);
        return false;
      }
      if (L + b - a >= R) {
        store(true, N, offset, c, nullptr);
        c_r = c;
      } else {
        c_r = continue_from(N, read, b - a + L, true, true, offset, c);
        if (c_r > max_) return false;
      }
    }
    right = find(true, N, offset)->next;
    revcomp(&read[0], R);
    int c_l;
    const bool ok = map_fragment(N, read, R - b, L - a, false, c_l, false);
    revcomp(&read[0], R);
    if (!ok || c_r + c_l > max_) return false;
    left = find(false, N, (L - a) - (R - b))->next;
    count = c_r + c_l;
    return true;
  }

  int map_strand(std::string &read, int strand, int j) {
    struct candidate {
      int count;
      Edge_dbg *left, *right;
      Node_dbg *node;
      int offset;
    };
    std::vector<candidate> candidates;
    const int R = static_cast<int>(read.size());
    for (int p = 0; p + k_ <= R; p++) {
      const uint64_t code = codeSeed_uint64_t(read.c_str() + p);
      for (size_t n = 0; n < g_.nodes.size(); n++) {
        Node_dbg *N = g_.nodes[n];
        const std::string text = N->fragment.sequence;
        for (int pos = 0; pos + k_ <= static_cast<int>(text.size()); pos++) {
          bool valid = true;
          for (int i = 0; i < k_; i++) valid &= valid_character(text[pos + i]);
          if (!valid || codeSeed_uint64_t(text.c_str() + pos) != code) continue;
          if (strand == 1 && N->fragment.isPalindromic()) continue;
          const int offset = pos - p;
          if (find(true, N, offset)) continue;
          int count;
          Edge_dbg *left = nullptr, *right = nullptr;
          if (map_approx(pos, p, N, read, count, left, right)) candidates.push_back({count, left, right, N, offset});
        }
      }
    }
    const candidate *chosen = nullptr;
    int best = max_ + 1;
    for (const candidate &c : candidates) {
      if (c.count < best) {
        best = c.count;
        chosen = &c;
      } else if (c.count == best) {
        chosen = nullptr;
      }
    }
    if (!chosen) return 0;
    std::vector<Edge_dbg *> right_path, left_path;
    read_back(chosen->right, chosen->offset + (k_ - 1) - chosen->node->fragment.length, true, right_path);
    read_back(chosen->left, (k_ - 1) - chosen->offset - R, false, left_path);
    return populate(left_path, right_path, chosen->node, chosen->offset, j, R);
  }

  void read_back(Edge_dbg *e, int o, bool right, std::vector<Edge_dbg *> &path) {
    while (e) {
      path.push_back(e);
      Node_dbg *t = e->target_node;
      const entry *x = find(right, t, o);
      EXPECT_TRUE(x != nullptr);
      if (!x) return;
      o = o + (k_ - 1) - t->fragment.length;
      e = x->next;
    }
  }

  bool orientation_fits(const std::vector<Edge_dbg *> &path, bool forward, const char *side) {
    for (size_t i = 0; i < path.size(); i++) {
      const uint8_t l = path[i]->label;
      const bool leaves_f = l == FF || l == FR;
      if (leaves_f != forward) {
        if (i + 1 < path.size()) {
          for (size_t d = 0; d + 1 < path.size(); d++) {
            const char *t = label_text(path[d]->label);
            out += "--" + std::string(1, t[0]) + t[1] + "-->" + std::to_string(path[d]->target_node->id);
          }
        }
        err += std::string(side) + ": Impossible to be in " + (forward ? "forward" : "revcomp") +
               ", leaving with label " + std::to_string(l) + "\n";
        return false;
      }
      forward = l == FF || l == RF;
    }
    return true;
  }

  static void raise(Node_dbg *n, int j, int from, int to) {
    for (int p = from; p < to; p++) {
      if (p < 0 || p >= n->fragment.length) continue;
      uint8_t &c = n->fragment.coverage[j][p];
      if (c != 255) c++;
    }
  }

  bool populate(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right, Node_dbg *S, int offset,
                int j, int R) {
    const int k1 = k_ - 1;
    int left_sum = 0, right_sum = 0;
    for (Edge_dbg *e : left) left_sum += e->target_node->fragment.length - k1;
    for (Edge_dbg *e : right) right_sum += e->target_node->fragment.length - k1;
    const int first = offset + left_sum;
    if (first < 0) return false;
    if (!orientation_fits(left, false, "Left")) return false;
    if (!orientation_fits(right, true, "Right")) return false;
    const int LS = S->fragment.length;
    raise(S, j, std::max(offset, 0), std::min(LS, offset + R));
    bool forward = false;
    for (size_t i = 0; i < left.size(); i++) {
      Node_dbg *t = left[i]->target_node;
      const int L = t->fragment.length;
      forward = left[i]->label == FF || left[i]->label == RF;
      if (i + 1 < left.size())
        raise(t, j, 0, L);
      else if (forward)
        raise(t, j, 0, L - first);
      else
        raise(t, j, first, L);
    }
    forward = true;
    for (size_t i = 0; i < right.size(); i++) {
      Node_dbg *t = right[i]->target_node;
      const int L = t->fragment.length;
      forward = right[i]->label == FF || right[i]->label == RF;
      const int n = L + offset + R - right_sum - LS;
      if (i + 1 < right.size())
        raise(t, j, 0, L);
      else if (forward)
        raise(t, j, 0, n);
      else
        raise(t, j, L - n, L);
    }
    for (Edge_dbg *e : left) e->increase_coverage(j);
    for (Edge_dbg *e : right) e->increase_coverage(j);
    return true;
  }

  DBG &g_;
  int k_, max_;
  std::map<key, entry> maps_[2];
};

// A random graph description, built twice: once for each mapper.
struct Shape {
  std::vector<std::string> texts;
  std::vector<std::tuple<int, int, uint8_t>> links;
};

void build(DBG &g, const Shape &s, int max_substitutions) {
  for (size_t i = 0; i < s.texts.size(); i++) add_node(g, s.texts[i].c_str(), static_cast<int>(i) * 3 + 1);
  for (const auto &l : s.links) add_pair(g.nodes[std::get<0>(l)], g.nodes[std::get<1>(l)], std::get<2>(l));
  g.max_substitutions = max_substitutions;
}

class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  int below(int n) { return static_cast<int>(gen_() % static_cast<unsigned>(n)); }
  char base() { return "ACGT"[below(4)]; }
  std::string bases(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += base();
    return s;
  }

 private:
  std::mt19937 gen_;
};

Shape random_shape(Random &r, int k, int scale) {
  Shape s;
  const int nodes = 2 + r.below(7 * scale);
  // A few shared pieces make repeated seeds, equal successors and ties.
  std::vector<std::string> pieces;
  for (int i = 0; i < 3; i++) pieces.push_back(r.bases(k + r.below(4)));
  for (int i = 0; i < nodes; i++) {
    std::string t;
    switch (r.below(6)) {
      case 0:
        t = pieces[r.below(3)];
        break;
      case 1: {
        const std::string half = r.bases(k / 2 + 1 + r.below(4));
        t = half + reverse_complement(half);  // palindromic
        break;
      }
      case 2:
        t = r.bases(1 + r.below(k - 1));  // shorter than k
        break;
      default:
        t = r.bases(k + r.below(2 * k));
        if (r.below(3) == 0) t = pieces[r.below(3)] + t;
    }
    if (r.below(5) == 0) t[r.below(static_cast<int>(t.size()))] = "N?*n"[r.below(4)];
    s.texts.push_back(t);
  }
  const int links = r.below((scale + 1) * nodes + 1);
  for (int i = 0; i < links; i++)
    s.links.emplace_back(r.below(nodes), r.below(nodes), static_cast<uint8_t>(r.below(4)));
  return s;
}

// A read walked along the graph from a random node, or random letters, with
// a few substitutions, N and lower-case letters.
std::string random_read(Random &r, const Shape &s, const DBG &g, int k, int scale) {
  std::string read;
  const int length = k + r.below(3 * k * scale);
  if (r.below(8) == 0) {
    read = r.bases(r.below(5) == 0 ? r.below(k) : length);
  } else {
    const Node_dbg *n = g.nodes[r.below(static_cast<int>(s.texts.size()))];
    bool forward = r.below(2) == 0;
    std::string text = n->fragment.sequence;
    if (!forward) text = reverse_complement(text);
    read = text.substr(r.below(static_cast<int>(text.size())));
    while (static_cast<int>(read.size()) < length) {
      std::vector<const Edge_dbg *> ways;
      for (const Edge_dbg *e : n->edges)
        if ((e->label == FF || e->label == FR) == forward) ways.push_back(e);
      if (ways.empty()) break;
      const Edge_dbg *e = ways[r.below(static_cast<int>(ways.size()))];
      n = e->target_node;
      forward = e->label == FF || e->label == RF;
      text = n->fragment.sequence;
      if (!forward) text = reverse_complement(text);
      if (static_cast<int>(text.size()) <= k - 1) break;
      read += text.substr(k - 1);
    }
    if (static_cast<int>(read.size()) > length) read.resize(length);
  }
  for (char &c : read)
    if (!strchr("ACGTN", c)) c = r.base();
  for (int m = r.below(4); m > 0 && !read.empty(); m--) read[r.below(static_cast<int>(read.size()))] = r.base();
  if (!read.empty() && r.below(6) == 0) read[r.below(static_cast<int>(read.size()))] = 'N';
  if (!read.empty() && r.below(6) == 0) read[r.below(static_cast<int>(read.size()))] = 'c';
  if (r.below(2) == 0) read = reverse_complement(read);
  return read;
}

// scale 1: a few nodes and short reads; above: more nodes, more edges
// between them and longer reads, so that one strand fills many map entries.
void compare_runs(int k, unsigned seed, int scale = 1) {
  const int saved_k = size_seeds;
  size_seeds = k;
  init_static_variables();
  set_seed_info_settings();
  Random r(seed);
  Shape shape = random_shape(r, k, scale);
  if (scale > 1 && seed % 2) {
    // Two letters only: most windows hit, most branches continue the read.
    for (std::string &t : shape.texts)
      for (char &c : t) c = c == 'G' ? 'A' : c == 'T' ? 'C' : c;
  }
  const int max_substitutions = r.below(4 * scale);
  DBG real, plain;
  build(real, shape, max_substitutions);
  build(plain, shape, max_substitutions);
  std::vector<std::vector<std::string>> sets(1 + r.below(2));
  for (auto &set : sets)
    for (int n = r.below(25); n > 0; n--) set.push_back(random_read(r, shape, real, k, scale));

  real.alloc_coverage_quality(static_cast<int>(sets.size()));
  plain.alloc_coverage_quality(static_cast<int>(sets.size()));
  stdout_of([&] { real.index_nodes(); });

  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<char *> names;
  for (const auto &set : sets) {
    std::string text;
    for (const auto &read : set) text += ">r\n" + read + "\n";
    files.emplace_back(new TempFile(text));
    names.push_back(const_cast<char *>(files.back()->path()));
  }
  captured_output said(stdout), complained(stderr);
  Bank bank(names.data(), static_cast<int>(names.size()));
  std::vector<read_set_counts> per_set(sets.size());
  const long long mapped = map_reads(&bank, &real, per_set.data());
  const std::string err = complained.take();
  const std::string out = said.take();

  Reference reference(plain, k);
  const long long expected = reference.map_all(sets);
  size_seeds = saved_k;

  SCOPED_TRACE("k " + std::to_string(k) + " seed " + std::to_string(seed));
  EXPECT_EQ(mapped, expected);
  // Per read set: every read tested, each mapped read with one or two strands.
  long long reads_mapped = 0;
  for (size_t j = 0; j < sets.size(); j++) {
    EXPECT_EQ(per_set[j].tested, static_cast<long long>(sets[j].size())) << "read set " << j;
    EXPECT_LE(per_set[j].mapped, per_set[j].tested) << "read set " << j;
    reads_mapped += per_set[j].mapped;
  }
  EXPECT_LE(reads_mapped, mapped);
  EXPECT_LE(mapped, 2 * reads_mapped);
  EXPECT_EQ(out, reference.out);
  EXPECT_EQ(err, reference.err);
  for (size_t n = 0; n < shape.texts.size(); n++) {
    const Node_dbg *x = real.nodes[n], *y = plain.nodes[n];
    for (size_t j = 0; j < sets.size(); j++) {
      const std::vector<int> got(x->fragment.coverage[j], x->fragment.coverage[j] + x->fragment.length);
      const std::vector<int> want(y->fragment.coverage[j], y->fragment.coverage[j] + y->fragment.length);
      EXPECT_EQ(got, want) << "node " << n << " read set " << j;
      for (size_t e = 0; e < x->edges.size(); e++)
        EXPECT_EQ(x->edges[e]->coverage[j], y->edges[e]->coverage[j]) << "edge " << e << " of node " << n;
    }
  }
}

TEST(MappingReference, RandomGraphsAndReads) {
  for (unsigned seed = 1; seed <= 1500; seed++) {
    compare_runs(5 + static_cast<int>(seed % 3), seed);
    if (HasFailure()) return;
  }
}

TEST(MappingReference, LongReadsOnDenseGraphs) {
  for (unsigned seed = 1; seed <= 60; seed++) {
    compare_runs(5 + static_cast<int>(seed % 2), seed, 6);
    if (HasFailure()) return;
  }
}

// Seeds of 31 to 35 letters: around the 32 letters a seed code holds.
TEST(MappingReference, LongSeeds) {
  for (unsigned seed = 1; seed <= 200; seed++) {
    compare_runs(31 + static_cast<int>(seed % 5), seed);
    if (HasFailure()) return;
  }
}

// The consistency check, recursive and literal: the first mismatch message,
// or nothing.
struct CheckReference {
  int k1;
  std::vector<bool> visited;
  const DBG &g;
  std::string message;

  int number(const Node_dbg *n) const {
    for (size_t i = 0; i < g.nodes.size(); i++)
      if (g.nodes[i] == n) return static_cast<int>(i);
    return -1;
  }
  // Too short a text gives what it has, and never equals a full k-1-mer.
  std::string head(const Node_dbg *n, bool forward) const {
    std::string t = n->fragment.sequence;
    if (!forward) t = reverse_complement(t);
    return t.substr(0, k1);
  }
  std::string tail(const Node_dbg *n, bool forward) const {
    std::string t = n->fragment.sequence;
    if (!forward) t = reverse_complement(t);
    return t.size() > static_cast<size_t>(k1) ? t.substr(t.size() - k1) : t;
  }
  bool visit(const Node_dbg *x, bool forward) {
    visited[number(x)] = true;
    const std::string key = tail(x, forward);
    for (const Edge_dbg *e : x->edges) {
      const bool leaves_f = e->label == FF || e->label == FR;
      if (leaves_f != forward) continue;
      const bool enters_f = e->label == FF || e->label == RF;
      const std::string other = head(e->target_node, enters_f);
      if (key.size() != static_cast<size_t>(k1) || key != other) {
        message = "Two nodes linked with k-1-mers \n\t" + key + " and \n\t" + other + "\n should not be linked, exit\n";
        return false;
      }
      if (!visited[number(e->target_node)] && !visit(e->target_node, enters_f)) return false;
    }
    return true;
  }
  std::string run() {
    visited.assign(g.nodes.size(), false);
    for (const Node_dbg *x : g.nodes)
      if (!visited[number(x)] && !visit(x, true)) break;
    return message;
  }
};

TEST(CheckReference, RandomGraphs) {
  const int saved_k = size_seeds;
  for (unsigned seed = 1; seed <= 3000; seed++) {
    Random r(seed);
    const int k = 3 + r.below(2);
    size_seeds = k;
    init_static_variables();
    Shape shape;
    const int nodes = 1 + r.below(8);
    for (int i = 0; i < nodes; i++) {
      // Few letters, so that many linked nodes do overlap.
      std::string t;
      for (int n = 1 + r.below(2 * k); n > 0; n--) t += "AT"[r.below(2)];
      shape.texts.push_back(t);
    }
    for (int i = r.below(3 * nodes); i > 0; i--)
      shape.links.emplace_back(r.below(nodes), r.below(nodes), static_cast<uint8_t>(r.below(4)));
    DBG g;
    build(g, shape, 0);
    const std::string expected = CheckReference{k - 1, {}, g, ""}.run();
    const step_output checked = run_captured([&] { g.depth_first_check(); });
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_EQ(checked.out, expected);
    EXPECT_EQ(checked.status, expected.empty() ? -1 : 1);
    if (HasFailure()) break;
  }
  size_seeds = saved_k;
}

}  // namespace
