// The plain read mapper of the differential tests: a small, slow and literal
// implementation of the placement rules (naive seed lookup over every node
// window, recursive memoised extension on reverse-complemented copies, one
// ordered map per direction, coverage raised node by node), mapping reads
// held in memory onto one graph exactly as the program did before its graphs
// shared one pass. Its progress lines and messages are kept in `out` and `err`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DeBruijnGraph.h"
#include "nucleotide.h"

// Places each read strand by strand and raises the coverage of the nodes and edges it passes. A
// strand goes through seed hits to candidate placements, each extended right on the read and left
// on its reverse complement. Both extensions leave their result per node and offset in the maps,
// where the offset is node position minus read position. The single best candidate's edges are
// then read back from those maps and turned into coverage. The maps therefore have to live until
// that is done, and have to be emptied before the next strand.
struct entry {
  // Substitutions from this node to the read's end; a value above the limit marks a failed
  // placement, and INT_MAX one without a single best way on.
  int count;
  // Edge taken out of the node; null when the read ends inside it or the placement failed.
  Edge_dbg *next;
};

inline std::string reverse_complement(std::string s) {
  revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

// The plain mapper, on its own copy of the graph.
class Reference {
 public:
  // The graph is held by reference, so it must outlive the mapper, and its counters are changed by
  // map_all.
  Reference(DBG &g, int k, int max_substitutions) : g_(g), k_(k), max_(max_substitutions) {}

  // Returns the strands placed, not the reads: a read placed on both strands adds two to mapped
  // but one to tested.
  long long map_all(const std::vector<std::vector<std::string>> &sets) {
    long long tested = 0, mapped = 0;
    for (size_t j = 0; j < sets.size(); j++) {
      for (const std::string &original : sets[j]) {
        if (tested % 100000 == 0) progress(mapped, tested);
        tested++;
        std::string read = original;
        // Letters are compared exactly later on, so a lower-case read would otherwise mismatch
        // everywhere. Only the copy is changed.
        for (char &c : read)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (int strand = 0; strand < 2; strand++) {
          mapped += map_strand(read, strand, static_cast<int>(j));
          // Offsets are relative to the strand just mapped, so entries kept for the next strand or
          // read would answer for the wrong letters.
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
    // The counts choose the plural separately: 1 mapped of 2 gives "1 read mapped among 2 reads
    // tested".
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
  // Counts on from c until either text ends, and gives up with max_ + 1 as soon as the limit is
  // passed. A wildcard is free only in the node's text; an N in the read against an A costs one.
  int compare(const std::string &text, int np, const std::string &read, int rp, int c) const {
    for (; np < static_cast<int>(text.size()) && rp < static_cast<int>(read.size()); np++, rp++)
      if (text[np] != read[rp] && !wildcard(text[np]) && ++c > max_) return max_ + 1;
    return c;
  }
  // An edge fits if it leaves the node in the orientation in which the read runs through it. A
  // palindromic target is entered forward only: both ways spell the same text, and would tie with
  // each other.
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
    // Starting one above the limit lets the first edge that fits become the choice.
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
        // A tie only clears the mark, so a later edge with fewer substitutions can still win.
        // Counts 2, 2, 1 choose the third edge; 1, 2, 1 choose none.
        unique = false;
      }
    }
    if (!choice || !unique) {
      store(right, N, offset, INT_MAX, nullptr);
      return INT_MAX;
    }
    store(right, N, offset, own + best, choice);
    // Each node is compared with the full limit, so the sum can exceed it and callers must test
    // it: with a limit of 2, own 1 plus best 2 stores 3, which they refuse.
    return own + best;
  }

  // Compares the node from np with the read from rp, then goes on through its edges. With k 31, a
  // node of 50 letters entered at np 30 and rp 40 has offset -10 and ends before read position 60,
  // where the next node is entered with offset 30 - 60 = -30. Nodes entered have at least k
  // letters, so the read position grows at each step and the recursion ends.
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
    // rp - np is the read position of the node's first letter, so this asks whether the node
    // reaches the read's end.
    if (L + (rp - np) >= R) {
      store(right, N, offset, c, nullptr);
      count = c;
      return true;
    }
    count = continue_from(N, read, rp - np + L, forward, right, offset, c);
    return count <= max_;
  }

  // Joins the two extensions of a seed at node position a and read position b. The right one
  // counts the letters after the seed, the left one those before it, so no letter is counted
  // twice.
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
    // Position R - b of the reversed read is the letter just before the seed, and L - a the same
    // in the reversed node. The read is turned back before any return, since the caller goes on
    // using it.
    revcomp(&read[0], R);
    int c_l;
    const bool ok = map_fragment(N, read, R - b, L - a, false, c_l, false);
    revcomp(&read[0], R);
    // The failed side is tested first, because its count may be INT_MAX and adding to it would
    // overflow.
    if (!ok || c_r + c_l > max_) return false;
    left = find(false, N, (L - a) - (R - b))->next;
    count = c_r + c_l;
    return true;
  }

  // Returns 1 if the strand has one best placement and its coverage was raised, else 0. A read
  // shorter than k has no window and gives 0.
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
      const uint64_t code = code_seed(read.c_str() + p, k_);
      for (size_t n = 0; n < g_.nodes.size(); n++) {
        Node_dbg *N = g_.nodes[n];
        const std::string text = N->fragment.sequence;
        for (int pos = 0; pos + k_ <= static_cast<int>(text.size()); pos++) {
          bool valid = true;
          for (int i = 0; i < k_; i++) valid &= valid_character(text[pos + i]);
          if (!valid || code_seed(text.c_str() + pos, k_) != code) continue;
          // A palindromic node reads the same on both strands, so the second strand would find the
          // placement of the first again.
          if (strand == 1 && N->fragment.isPalindromic()) continue;
          const int offset = pos - p;
          // Several seeds of one placement share its offset: node position 12 at read position 2
          // and 13 at 3 both give 10. The entry may also come from an earlier seed's extension
          // through this node.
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
        // Equal best placements leave the strand unplaced unless a later candidate has fewer
        // substitutions.
        chosen = nullptr;
      }
    }
    if (!chosen) return 0;
    std::vector<Edge_dbg *> right_path, left_path;
    // These are the offsets under which the extensions stored the first node after the start: the
    // start's own offset plus k - 1 minus its length. On the left, the start's offset is its
    // length - R - offset, so the length cancels out.
    read_back(chosen->right, chosen->offset + (k_ - 1) - chosen->node->fragment.length, true, right_path);
    read_back(chosen->left, (k_ - 1) - chosen->offset - R, false, left_path);
    return populate(left_path, right_path, chosen->node, chosen->offset, j, R);
  }

  // Collects the edges from the start node outwards, working out each next offset as the extension
  // did.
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

  // Checks that each edge leaves its node the way the previous edge entered it. The maps' keys
  // hold no orientation, so a path read back from them can break this rule. The strand then counts
  // as unplaced, and a message goes to err.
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

  // Raises positions from up to but not including to. Positions outside the node are skipped, and
  // a counter at its cap stays there instead of wrapping.
  void raise(Node_dbg *n, int j, int from, int to) {
    for (int p = from; p < to; p++) {
      if (p < 0 || p >= n->fragment.length) continue;
      const unsigned c = g_.node_coverage(n, j, p);
      if (c != g_.counters.cap()) g_.counters.set_position(j, n->fragment.counters_at + static_cast<uint64_t>(p), c + 1);
    }
  }
  // The edge and its reverse (an edge that is its own reverse twice).
  void raise_edge(Edge_dbg *e, int j) {
    for (Edge_dbg *x : {e, e->find_reverse_edge(g_.graph_file.c_str())}) {
      const unsigned c = g_.edge_coverage(x, j);
      if (c != g_.counters.cap()) g_.counters.set_edge(j, x->counter, c + 1);
    }
  }

  bool populate(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right, Node_dbg *S, int offset,
                int j, int R) {
    const int k1 = k_ - 1;
    int left_sum = 0, right_sum = 0;
    for (Edge_dbg *e : left) left_sum += e->target_node->fragment.length - k1;
    for (Edge_dbg *e : right) right_sum += e->target_node->fragment.length - k1;
    // Where the read starts in the outermost left node, in read direction. With k 31, offset -20
    // and one left node of 60 letters, it is -20 + 30 = 10. All refusals come before the first
    // raise, so a refused strand leaves no partial coverage.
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
      // Letters of the last right node that the read covers, overlap included. With k 31, a start
      // of 80 letters, offset 10, a read of 100 and one right node of 70, it is 70 + 10 + 100 - 40
      // - 80 = 60.
      const int n = L + offset + R - right_sum - LS;
      if (i + 1 < right.size())
        raise(t, j, 0, L);
      else if (forward)
        raise(t, j, 0, n);
      else
        raise(t, j, L - n, L);
    }
    for (Edge_dbg *e : left) raise_edge(e, j);
    for (Edge_dbg *e : right) raise_edge(e, j);
    return true;
  }

  DBG &g_;
  int k_, max_;
  // Indexed by direction: 1 for the right extension, 0 for the left one on the reversed read.
  std::map<key, entry> maps_[2];
};
