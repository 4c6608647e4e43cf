// Differential test of the read mapper: the plain mapper (plain_mapper.h) is
// run beside the real mapper on random small graphs and reads. Both must give
// the same mapped count, node coverage rows, edge counters and output texts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ReadSets.h"
#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "MappingPass.h"
#include "fatal.h"
#include "graph_test_util.h"
#include "gzip_text.h"
#include "nucleotide.h"
#include "plain_mapper.h"
#include "seed_index.h"

namespace {

// A random graph description, built twice: once for each mapper.
struct Shape {
  std::vector<std::string> texts;
  std::vector<std::tuple<int, int, uint8_t>> links;
};

void build(DBG &g, const Shape &s) {
  for (size_t i = 0; i < s.texts.size(); i++) add_node(g, s.texts[i].c_str(), static_cast<int>(i) * 3 + 1);
  for (const auto &l : s.links) add_pair(g.nodes[std::get<0>(l)], g.nodes[std::get<1>(l)], std::get<2>(l));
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
  Random r(seed);
  Shape shape = random_shape(r, k, scale);
  if (scale > 1 && seed % 2) {
    // Two letters only: most windows hit, most branches continue the read.
    for (std::string &t : shape.texts)
      for (char &c : t) c = c == 'G' ? 'A' : c == 'T' ? 'C' : c;
  }
  const int max_substitutions = r.below(4 * scale);
  DBG real, plain;
  build(real, shape);
  build(plain, shape);
  std::vector<std::vector<std::string>> sets(1 + r.below(2));
  for (auto &set : sets)
    for (int n = r.below(25); n > 0; n--) set.push_back(random_read(r, shape, real, k, scale));

  real.alloc_coverage(static_cast<int>(sets.size()));
  plain.alloc_coverage(static_cast<int>(sets.size()));
  GraphIndex index({&real}, k);
  index.index_nodes();

  // The read files in either format, in lines of any length, plain or gzip,
  // read on 1 to 8 threads in blocks of 1 byte up: the result is the one of
  // the plain mapping, read after read.
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<char *> names;
  for (const auto &set : sets) {
    std::string text;
    const bool fastq = r.below(2) == 0;
    const size_t width = r.below(3) == 0 ? 1 + static_cast<size_t>(r.below(20)) : 1000000;
    for (const auto &read : set) {
      text += fastq ? "@r\n" : ">r\n";
      for (size_t at = 0; at < read.size() || at == 0; at += width) text += read.substr(at, width) + "\n";
      if (fastq) text += "+\n" + std::string(read.size(), '@') + "\n";
    }
    files.emplace_back(new TempFile(r.below(3) == 0 ? gzip_text(text) : text));
    names.push_back(const_cast<char *>(files.back()->path()));
  }
  const int threads_of[] = {1, 2, 3, 8};
  const size_t blocks_of[] = {1, 7, 300, kReadBlockBytes};
  const int threads = threads_of[r.below(4)];
  const size_t block_bytes = blocks_of[r.below(4)];
  captured_output said(stdout), complained(stderr);
  ReadSets bank(names.data(), static_cast<int>(names.size()));
  std::vector<GraphMessages> messages;
  messages.emplace_back(true);
  const pass_counts counts = map_reads(bank, index, {&real}, max_substitutions, threads, messages, block_bytes);
  const long long mapped = counts.mapped[0];
  const std::string err = complained.take();
  const std::string out = said.take();

  Reference reference(plain, k, max_substitutions);
  const long long expected = reference.map_all(sets);

  SCOPED_TRACE("k " + std::to_string(k) + " seed " + std::to_string(seed) + " threads " + std::to_string(threads) +
               " blocks of " + std::to_string(block_bytes));
  EXPECT_EQ(mapped, expected);
  // Per read set: every read tested, each mapped read with one or two strands.
  long long reads_mapped = 0;
  for (size_t j = 0; j < sets.size(); j++) {
    EXPECT_EQ(counts.reads_per_file[j], static_cast<long long>(sets[j].size())) << "read set " << j;
    EXPECT_LE(counts.reads_mapped[j], counts.reads_per_file[j]) << "read set " << j;
    reads_mapped += counts.reads_mapped[j];
  }
  EXPECT_LE(reads_mapped, mapped);
  EXPECT_LE(mapped, 2 * reads_mapped);
  EXPECT_EQ(out, reference.out);
  EXPECT_EQ(err, reference.err);
  for (size_t n = 0; n < shape.texts.size(); n++) {
    const Node_dbg *x = real.nodes[n], *y = plain.nodes[n];
    for (size_t j = 0; j < sets.size(); j++) {
      std::vector<int> got, want;
      for (int p = 0; p < x->fragment.length; p++) got.push_back(static_cast<int>(real.node_coverage(x, j, p)));
      for (int p = 0; p < y->fragment.length; p++) want.push_back(static_cast<int>(plain.node_coverage(y, j, p)));
      EXPECT_EQ(got, want) << "node " << n << " read set " << j;
      for (size_t e = 0; e < x->edges.size(); e++)
        EXPECT_EQ(real.edge_coverage(x->edges[e], j), plain.edge_coverage(y->edges[e], j)) << "edge " << e << " of node " << n;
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

  std::map<const Node_dbg *, int> numbers;

  int number(const Node_dbg *n) const { return numbers.at(n); }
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
    for (size_t i = 0; i < g.nodes.size(); i++) numbers[g.nodes[i]] = static_cast<int>(i);
    visited.assign(g.nodes.size(), false);
    for (const Node_dbg *x : g.nodes)
      if (!visited[number(x)] && !visit(x, true)) break;
    return message;
  }
};

TEST(CheckReference, RandomGraphs) {
  for (unsigned seed = 1; seed <= 3000; seed++) {
    Random r(seed);
    const int k = 3 + r.below(2);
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
    build(g, shape);
    const std::string expected = CheckReference{k - 1, {}, g, "", {}}.run();
    const step_output checked = run_captured([&] { g.depth_first_check(k, "g.json", 1 + static_cast<int>(seed % 3)); });
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_EQ(checked.out, expected);
    EXPECT_EQ(checked.status, expected.empty() ? -1 : 1);
    if (HasFailure()) break;
  }
}

TEST(CheckReference, LargeGraphsOnAllThreads) {
  // Graphs large enough to be compared on several threads, whose links mostly
  // overlap, with a few that do not: the message is that of the walk.
  for (unsigned seed = 1; seed <= 12; seed++) {
    Random r(seed);
    const int k = 5;
    Shape shape;
    const int nodes = 3000 + r.below(5000);
    for (int i = 0; i < nodes; i++) shape.texts.push_back(r.bases(k + r.below(3)));
    // A link from x to y whose label makes y's start as entered follow x's
    // end as walked: y is rewritten to open with those letters.
    std::vector<std::tuple<int, int, uint8_t>> wanted;
    for (int i = 0; i < nodes; i++) {
      const int x = r.below(nodes), y = r.below(nodes);
      if (x == y) continue;
      const uint8_t label = static_cast<uint8_t>(r.below(4));
      std::string from = shape.texts[x];
      if (!leaves_forward(label)) from = reverse_complement(from);
      std::string &to = shape.texts[y];
      std::string entered = enters_forward(label) ? to : reverse_complement(to);
      entered.replace(0, k - 1, from.substr(from.size() - (k - 1)));
      to = enters_forward(label) ? entered : reverse_complement(entered);
      wanted.emplace_back(x, y, label);
    }
    // Rewriting later nodes breaks some of the links: on every other graph a
    // few of those are kept, and a few random links.
    const int broken = seed % 2 ? 0 : 2000;
    auto overlaps = [&](const std::tuple<int, int, uint8_t> &l) {
      std::string from = shape.texts[std::get<0>(l)], to = shape.texts[std::get<1>(l)];
      if (!leaves_forward(std::get<2>(l))) from = reverse_complement(from);
      if (!enters_forward(std::get<2>(l))) to = reverse_complement(to);
      return from.substr(from.size() - (k - 1)) == to.substr(0, k - 1);
    };
    for (const auto &l : wanted)
      if (overlaps(l) || (broken && r.below(broken) == 0)) shape.links.push_back(l);
    for (int i = broken ? r.below(3) : 0; i > 0; i--)
      shape.links.emplace_back(r.below(nodes), r.below(nodes), static_cast<uint8_t>(r.below(4)));
    DBG g;
    build(g, shape);
    const std::string expected = CheckReference{k - 1, {}, g, "", {}}.run();
    for (int threads : {1, 4, 15}) {
      const step_output checked = run_captured([&] { g.depth_first_check(k, "g.json", threads); });
      SCOPED_TRACE("seed " + std::to_string(seed) + ", threads " + std::to_string(threads));
      EXPECT_EQ(checked.out, expected);
      EXPECT_EQ(checked.status, expected.empty() ? -1 : 1);
    }
    if (HasFailure()) break;
  }
}

}  // namespace
