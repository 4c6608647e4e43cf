#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ReadSets.h"
#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "MappingPass.h"
#include "ReadMapper.h"
#include "fatal.h"
#include "graph_test_util.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

// A hand-built graph with its seed length, indexed and given counters for
// `read_sets` read sets on first use.
class Graph {
 public:
  Graph(int k, int max_substitutions, int read_sets = 1)
      : k(k), read_sets_(read_sets), max_substitutions_(max_substitutions) {}

  Node_dbg *node(const char *sequence) { return add_node(g, sequence, static_cast<int>(g.nodes.size())); }
  void link(Node_dbg *x, Node_dbg *y, uint8_t label) { add_pair(x, y, label); }
  // The node's number in the index: its position in the graph.
  uint32_t number(const Node_dbg *n) const {
    return static_cast<uint32_t>(std::find(g.nodes.begin(), g.nodes.end(), n) - g.nodes.begin());
  }
  void prepare() {
    if (prepared_) return;
    prepared_ = true;
    g.alloc_coverage(read_sets_);
    index_nodes();
    mapper.reset(new ReadMapper(*index, max_substitutions_));
  }
  void index_nodes() {
    index.reset(new GraphIndex({&g}, k));
    index->index_nodes();
  }
  // Maps the reads (one read set per list) and returns the mapped count.
  long long map_sets(const std::vector<std::vector<std::string>> &read_sets) {
    prepare();
    std::vector<std::unique_ptr<TempFile>> files;
    std::vector<char *> names;
    for (const auto &reads : read_sets) {
      std::string text;
      for (const auto &r : reads) text += ">r\n" + r + "\n";
      files.emplace_back(new TempFile(text));
      names.push_back(const_cast<char *>(files.back()->path()));
    }
    captured_output said(stdout);
    ReadSets bank(names.data(), static_cast<int>(names.size()));
    std::vector<GraphMessages> messages;
    messages.emplace_back(true);
    const long long mapped = map_reads(bank, *index, {&g}, max_substitutions_, 1, messages).mapped[0];
    progress = said.take();
    return mapped;
  }
  long long map(const std::vector<std::string> &reads) { return map_sets({reads}); }

  std::vector<int> row(const Node_dbg *n, int j = 0) const {
    std::vector<int> r;
    for (int p = 0; p < n->fragment.length; p++) r.push_back(static_cast<int>(g.node_coverage(n, j, p)));
    return r;
  }
  int edge(const Node_dbg *x, int e, int j = 0) const { return static_cast<int>(g.edge_coverage(x->edges[e], j)); }

  const int k;
  DBG g;
  std::unique_ptr<GraphIndex> index;
  std::unique_ptr<ReadMapper> mapper;  // for placing by hand
  std::string progress;

 private:
  int read_sets_;
  int max_substitutions_;
  bool prepared_ = false;
};

using Row = std::vector<int>;

TEST(Index, ValidWindowsInFillOrder) {
  Graph t(5, 1);
  t.node("ACGTNACGTA");  // only the window at 5 holds valid letters only
  t.node("ACGT");        // shorter than k
  t.node("ACGTAC");      // ACGTA at 0, CGTAC at 1
  t.node("acgta");       // lower case is not indexed
  t.index_nodes();
  const GraphIndex &index = *t.index;
  EXPECT_EQ(index.seeds_per_graph()[0].windows, 3);
  EXPECT_EQ(index.seeds_per_graph()[0].distinct, 2);
  EXPECT_EQ(index.total_seeds, 3u);
  uint64_t offset, count;
  ASSERT_EQ(get_seed_info(index.seeds_count, "ACGTA", 5, &offset, &count), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(index.seed_table[offset].seq, 0);
  EXPECT_EQ(index.seed_table[offset].pos, 5);
  EXPECT_EQ(index.seed_table[offset + 1].seq, 2);
  EXPECT_EQ(index.seed_table[offset + 1].pos, 0);
  EXPECT_EQ(get_seed_info(index.seeds_count, "ACGTN", 5, &offset, &count), 0);
  // The figures of a graph indexed alone are those its blocks give when it
  // shares the index with another graph.
  DBG empty;
  GraphIndex shared({&t.g, &empty}, 5);
  shared.index_nodes();
  EXPECT_EQ(shared.seeds_per_graph()[0].windows, 3);
  EXPECT_EQ(shared.seeds_per_graph()[0].distinct, 2);
  EXPECT_EQ(shared.seeds_per_graph()[1].windows, 0);
}

// The index's view of a graph built in one block (as loaded) and of the same
// graph built node by node, in either order: the same records, node numbers,
// target records and reverse edges (random links, most without a reverse).
// A graph big enough for the index's parallel passes gets the same index on
// four threads as on one: flags, views, reverse edges and seed blocks.
TEST(Index, SameOnOneThreadAndOnFour) {
  std::mt19937 rng(17);
  std::vector<std::string> texts;
  for (int i = 0; i < 6000; i++) {
    std::string t(20 + rng() % 50, 'A');
    for (char &c : t) c = "ACGT"[rng() % 4];
    if (i % 500 == 0) t[3] = 'N';
    texts.push_back(t);
  }
  // Repeats: some nodes share their letters, so seeds occur more than once.
  for (int i = 0; i < 300; i++) texts[rng() % texts.size()] = texts[rng() % texts.size()];
  graph_records records;
  for (size_t i = 0; i < texts.size(); i++)
    records.nodes.push_back({texts[i].c_str(), static_cast<uint32_t>(texts[i].size()), static_cast<int>(i)});
  for (int i = 0; i < 15000; i++)
    records.edges.push_back({static_cast<uint32_t>(rng() % texts.size()), static_cast<uint32_t>(rng() % texts.size()),
                             static_cast<uint8_t>(rng() % 4)});
  DBG graph;
  graph.build(records);
  GraphIndex one({&graph}, 11), four({&graph}, 11);
  four.threads = 4;
  one.index_nodes();
  four.index_nodes();
  EXPECT_TRUE(one.window_flags == four.window_flags);
  EXPECT_TRUE(one.window_base == four.window_base);
  EXPECT_TRUE(one.reverse_edges == four.reverse_edges);
  ASSERT_EQ(one.total_seeds, four.total_seeds);
  ASSERT_EQ(one.kept_occurrences, four.kept_occurrences);
  for (uint64_t i = 0; i < one.kept_occurrences; i++) {
    EXPECT_EQ(one.seed_table[i].seq, four.seed_table[i].seq) << i;
    EXPECT_EQ(one.seed_table[i].pos, four.seed_table[i].pos) << i;
  }
  ASSERT_EQ(one.node_views.size(), four.node_views.size());
  for (size_t i = 0; i < one.node_views.size(); i++) {
    EXPECT_EQ(one.node_views[i].first_edge, four.node_views[i].first_edge) << i;
    EXPECT_EQ(one.node_views[i].palindromic, four.node_views[i].palindromic) << i;
  }
  ASSERT_EQ(one.edge_views.size(), four.edge_views.size());
  for (size_t i = 0; i < one.edge_views.size(); i++) {
    const GraphIndex::edge_view &a = one.edge_views[i], &b = four.edge_views[i];
    EXPECT_TRUE(a.edge == b.edge && a.target == b.target && a.target_edges == b.target_edges &&
                a.target_edges_end == b.target_edges_end && a.target_window_base == b.target_window_base &&
                a.label == b.label && a.enterable == b.enterable)
        << i;
  }
}

TEST(Index, ViewOfBlockAndNodeByNodeGraphs) {
  std::mt19937 rng(5);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; i++) {
    std::string t(1 + rng() % 12, 'A');
    for (char &c : t) c = "ACGT"[rng() % 4];
    if (i % 7 == 0) t = "ACGT";  // its own reverse complement
    texts.push_back(t);
  }
  graph_records records;
  for (size_t i = 0; i < texts.size(); i++)
    records.nodes.push_back({texts[i].c_str(), static_cast<uint32_t>(texts[i].size()), static_cast<int>(i)});
  for (int i = 0; i < 900; i++)
    records.edges.push_back({static_cast<uint32_t>(rng() % texts.size()), static_cast<uint32_t>(rng() % texts.size()),
                             static_cast<uint8_t>(rng() % 4)});
  DBG block, by_node;
  block.build(records);
  for (const graph_records::node &r : records.nodes) add_node(by_node, r.sequence, r.id);
  for (const graph_records::edge &e : records.edges) by_node.nodes[e.source]->add_child(by_node.nodes[e.target], e.label);
  for (bool block_first : {true, false}) {
    GraphIndex index(block_first ? std::vector<DBG *>{&block, &by_node} : std::vector<DBG *>{&by_node, &block}, 5);
    index.index_nodes();
    const uint32_t n = static_cast<uint32_t>(texts.size());
    for (uint32_t i = 0; i < n; i++) {
      const GraphIndex::node_view &a = index.node_views[i], &b = index.node_views[n + i];
      EXPECT_STREQ(a.sequence, b.sequence);
      EXPECT_EQ(a.length, b.length);
      EXPECT_EQ(a.palindromic, b.palindromic);
      EXPECT_EQ(a.palindromic, block.nodes[i]->fragment.isPalindromic());
      EXPECT_EQ(b.first_edge - a.first_edge, static_cast<uint32_t>(records.edges.size()));
    }
    for (size_t e = 0; e < records.edges.size(); e++) {
      const GraphIndex::edge_view &a = index.edge_views[e], &b = index.edge_views[records.edges.size() + e];
      EXPECT_EQ(a.target + n, b.target);
      EXPECT_EQ(index.node_views[a.target].node, a.edge->target_node);
      EXPECT_EQ(index.node_views[b.target].node, b.edge->target_node);
      EXPECT_EQ(a.label, b.label);
      EXPECT_EQ(a.enterable, b.enterable);
      EXPECT_EQ(a.target_length, b.target_length);
      EXPECT_EQ(a.target_edges + records.edges.size(), b.target_edges);
      EXPECT_EQ(index.window_base[a.target], a.target_window_base);
      EXPECT_EQ(index.window_base[b.target], b.target_window_base);
      EXPECT_EQ(index.reverse_edges[e], a.edge->reverse_if_any());
      EXPECT_EQ(index.reverse_edges[records.edges.size() + e], b.edge->reverse_if_any());
    }
  }
}

// Window flags: both where a window's seed occurs once and its reverse
// complement nowhere; a saturated seed, whose later windows the index does
// not list, has no kSeedOnce on any of them.
TEST(Index, WindowFlagsOfSaturatedSeeds) {
  Graph t(5, 0);
  t.node(std::string(mask_nbseed + 10, 'A').c_str());
  t.node("CCGTAN");
  t.index_nodes();
  const GraphIndex &index = *t.index;
  for (int p : {0, 1000, static_cast<int>(mask_nbseed) - 1, static_cast<int>(mask_nbseed) + 5})
    EXPECT_EQ(index.window_flag(0, p) & 12, GraphIndex::kNoReverse) << p;
  EXPECT_EQ(index.window_flag(0, static_cast<int>(mask_nbseed) + 6) & 12, 0u);  // no window starts there
  EXPECT_EQ(index.window_flag(1, 0) & 12, GraphIndex::kSeedOnce | GraphIndex::kNoReverse);
  EXPECT_EQ(index.window_flag(1, 1) & 12, 0u);  // CGTAN holds an N
  EXPECT_EQ(index.window_flag(1, 1) & 3, static_cast<unsigned>(NT2int('C')));
}

TEST(Index, NodesAllShorterThanK) {
  Graph t(5, 1);
  t.node("ACGT");
  t.index_nodes();
  EXPECT_EQ(t.index->seeds_per_graph()[0].windows, 0);
  EXPECT_EQ(t.index->seeds_per_graph()[0].distinct, 0);
  EXPECT_EQ(t.map(std::vector<std::string>{"ACGT", "ACGTACGT"}), 0);
}

// One read held in memory, placed on several graphs indexed together: each
// graph decides on its own, and a tie inside one graph does not hide the
// placement on another.
TEST(Mapping, EveryGraphDecidesOnItsOwn) {
  DBG once, twice, other;
  Node_dbg *a = add_node(once, "ACGTTGCATGAACC", 1);
  add_node(twice, "ACGTTGCATGAACC", 2);
  add_node(twice, "ACGTTGCATGAACC", 3);  // the same letters twice: a tie
  add_node(other, "TTTTTCCCCCGGGGG", 4);
  Node_dbg *d = add_node(other, "GGTTCATGCAACGT", 5);  // the reverse complement of a
  GraphIndex index({&once, &twice, &other}, 5);
  index.index_nodes();
  ReadMapper mapper(index, 0);
  std::vector<placement> found;
  std::vector<Edge_dbg *> paths, reverses;
  std::string read = "ttgcatgaa";
  mapper.map_read(&read[0], static_cast<int>(read.size()), found, paths, reverses);
  EXPECT_EQ(reverses.size(), paths.size());
  EXPECT_EQ(read, "TTGCATGAA");  // upper-cased in place
  // The read on graph 0, then its reverse complement on graph 2; graph 1 ties.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].graph, 0);
  EXPECT_EQ(found[0].node, a);
  EXPECT_EQ(found[0].offset, 3);
  EXPECT_EQ(found[1].graph, 2);
  EXPECT_EQ(found[1].node, d);
  EXPECT_EQ(found[1].offset, 2);
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(mapper.positions.size(), 0u);  // forgotten after each strand
}

TEST(Mapping, ReadInsideOneNode) {
  Graph t(5, 0);
  Node_dbg *s = t.node("ACGTTGCATGAACCTTGGAC");
  EXPECT_EQ(t.map({"TTGCATGAAC"}), 1);  // offset 3
  EXPECT_EQ(t.row(s), (Row{0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
}

// k = 3: the read crosses an RF junction and is found on both strands.
TEST(Mapping, JunctionWithOrientationChangeMapsBothStrands) {
  for (int d : {0, 1}) {
    Graph t(3, d);
    Node_dbg *s = t.node("GGTTT");
    Node_dbg *b = t.node("CCAT");
    t.link(s, b, RF);
    EXPECT_EQ(t.map({"TGGTT"}), 2);
    EXPECT_EQ(t.row(s), (Row{2, 2, 2, 2, 0}));
    EXPECT_EQ(t.row(b), (Row{2, 2, 2, 0}));
    EXPECT_EQ(t.edge(s, 0), 2);
    EXPECT_EQ(t.edge(b, 0), 2);
    EXPECT_STREQ(s->fragment.sequence, "GGTTT");
    EXPECT_STREQ(b->fragment.sequence, "CCAT");
  }
}

TEST(Mapping, TieAtABranchMapsNothing) {
  Graph t(3, 0);
  Node_dbg *x = t.node("AACC");
  Node_dbg *y1 = t.node("CCGT");
  Node_dbg *y2 = t.node("CCGT");
  t.link(x, y1, FF);
  t.link(x, y2, FF);
  EXPECT_EQ(t.map({"AACCG"}), 0);
  EXPECT_EQ(t.row(x), (Row{0, 0, 0, 0}));
}

TEST(Mapping, StrictlyBestSuccessorWinsWhateverTheEdgeOrder) {
  for (bool best_first : {true, false}) {
    Graph t(5, 1);
    Node_dbg *x = t.node("ACGTTGCA");
    Node_dbg *exact = t.node("TGCAGGAT");
    Node_dbg *one_off = t.node("TGCAGCAT");
    t.link(x, best_first ? exact : one_off, FF);
    t.link(x, best_first ? one_off : exact, FF);
    EXPECT_EQ(t.map({"ACGTTGCAGGA"}), 1);
    EXPECT_EQ(t.row(exact), (Row{1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(t.row(one_off), (Row(8, 0)));
  }
}

TEST(Mapping, PalindromicNodeCountsOnce) {
  Graph t(3, 0);
  Node_dbg *p = t.node("ACGT");
  EXPECT_EQ(t.map({"ACGT"}), 1);
  EXPECT_EQ(t.row(p), (Row{1, 1, 1, 1}));
}

TEST(Mapping, EdgeEnteringAPalindromeReverseIsNotFollowed) {
  // The FR edge from X into the palindrome P is not followed, the FF one is.
  for (uint8_t label : {FF, FR}) {
    Graph t(3, 0);
    Node_dbg *x = t.node("TTAC");
    Node_dbg *p = t.node("ACGT");
    t.link(x, p, label);
    EXPECT_EQ(t.map({"TTACGT"}), label == FF ? 1 : 0);
  }
}

TEST(Mapping, SubstitutionsInsideAndOutsideTheSeed) {
  const char *node = "ACGTAGCTTGCA";
  const struct {
    const char *read;
    int d;
    long long mapped;
  } cases[] = {
      {"NCTTGCA", 0, 1},     // N inside the only seed hit: looked up as G, a match
      {"ACGTANCTTG", 0, 0},  // N outside the first seed hit: a substitution
      {"ACGTANCTTG", 1, 1},
      {"TCGTAGCTTGCT", 1, 0},  // one substitution on each side of the seed
      {"TCGTAGCTTGCT", 2, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.read);
    Graph t(5, c.d);
    t.node(node);
    EXPECT_EQ(t.map({c.read}), c.mapped);
  }
}

TEST(Mapping, WildcardsOnTheNodeSideOnly) {
  Graph t(5, 0);
  Node_dbg *n = t.node("ACGTACN?*ACGT");
  EXPECT_EQ(t.map({"ACGTACGTAACGT"}), 1);
  EXPECT_EQ(t.row(n), Row(13, 1));
}

TEST(Mapping, ReadShorterThanKAndRepeatedReads) {
  Graph t(5, 0);
  t.node("ACGTTGCATG");
  t.node("TTTTTCCCCCACGTTGCATG");  // the same ten letters twice: a tie
  EXPECT_EQ(t.map(std::vector<std::string>{"ACGT", "ACGTTGCATG"}), 0);
}

TEST(Mapping, ReadSetsHaveTheirOwnRows) {
  Graph t(5, 0, 2);
  Node_dbg *x = t.node("ACGTTGCATG");
  Node_dbg *y = t.node("CATGAACCT");
  t.link(x, y, FF);
  EXPECT_EQ(t.map_sets({{"GCATGAACC", "TTGCATGAA"}, {"TGCATGAACC"}}), 3);
  EXPECT_EQ(t.edge(x, 0, 0), 2);
  EXPECT_EQ(t.edge(y, 0, 0), 2);
  EXPECT_EQ(t.edge(x, 0, 1), 1);
  EXPECT_EQ(t.row(y, 1), (Row{1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(Mapping, ProgressLines) {
  Graph t(5, 0);
  t.node("ACGTTGCATG");
  EXPECT_EQ(t.map_sets({{}}), 0);
  EXPECT_EQ(t.progress, "\r 0 read mapped among 0 read tested\r");
  EXPECT_EQ(t.map(std::vector<std::string>{"ACGTTGCATG", "CGTTGCATG"}), 2);
  EXPECT_EQ(t.progress, "\r 0 read mapped among 0 read tested\r 2 reads mapped among 2 reads tested\r");
}

TEST(Mapping, ProgressEveryHundredThousandReads) {
  Graph t(5, 0);
  t.node("ACGTTGCATG");
  EXPECT_EQ(t.map(std::vector<std::string>(100001, "ACGT")), 0);
  EXPECT_EQ(t.progress,
            "\r 0 read mapped among 0 read tested\r 0 read mapped among 100000 reads tested"
            "\r 0 read mapped among 100001 reads tested\r");
}

TEST(Mapping, CountersStopAt255) {
  Graph t(5, 0);
  Node_dbg *x = t.node("ACGTTGCATG");
  Node_dbg *y = t.node("CATGAACCT");
  t.link(x, y, FF);
  t.prepare();
  set_edge_counter(t.g, x->edges[0], 0, 255);
  set_node_counter(t.g, x, 0, 9, 255);
  EXPECT_EQ(t.map({"GCATGAACC"}), 1);
  EXPECT_EQ(t.edge(x, 0), 255);
  EXPECT_EQ(t.edge(y, 0), 1);
  EXPECT_EQ(t.row(x), (Row{0, 0, 0, 0, 0, 1, 1, 1, 1, 255}));
}

// Coverage recording of given paths, k = 3.
TEST(Coverage, PathsAsPlaced) {
  {
    Graph t(3, 1);
    Node_dbg *s = t.node("GGTTT");
    Node_dbg *b = t.node("CAGG");
    t.link(s, b, RR);  // B precedes S
    EXPECT_EQ(t.map({"ACGTT"}), 1);
    EXPECT_EQ(t.row(s), (Row{1, 1, 1, 1, 0}));
    EXPECT_EQ(t.row(b), (Row{0, 1, 1, 1}));
  }
  {
    Graph t(3, 0);
    Node_dbg *s = t.node("GGTTT");
    Node_dbg *b = t.node("TTCAG");
    t.link(s, b, FF);
    EXPECT_EQ(t.map({"GTTTCA"}), 1);
    EXPECT_EQ(t.row(s), (Row{0, 1, 1, 1, 1}));
    EXPECT_EQ(t.row(b), (Row{1, 1, 1, 1, 0}));
    EXPECT_EQ(t.edge(s, 0), 1);
    EXPECT_EQ(t.edge(b, 0), 1);
  }
}

TEST(Coverage, InconsistentPathsAreReportedAndNotRecorded) {
  Graph t(3, 0);
  Node_dbg *s = t.node("GGTTT");
  Node_dbg *b = t.node("TTCAG");
  Node_dbg *c = t.node("AGCC");
  t.link(s, b, FF);
  t.link(b, c, FF);
  t.prepare();
  // A right path whose first edge leaves S reverse although S is walked
  // forward: the edges but the last are dumped, then the message.
  std::vector<Edge_dbg *> none, wrong{s->edges[0], b->edges[1]};
  s->edges[0]->label = RF;
  step_output said = run_captured([&] { EXPECT_FALSE(t.g.populate_given_paths(none, wrong, s, 1, 0, 7, t.k)); });
  EXPECT_EQ(said.out, "--RF-->1");
  EXPECT_EQ(said.err, "Right: Impossible to be in forward, leaving with label 3\n");
  // The read would begin before the farthest left node: dropped silently,
  // before the orientation of the path is looked at.
  s->edges[0]->label = FF;
  std::vector<Edge_dbg *> left{s->edges[0]};
  said = run_captured([&] { EXPECT_FALSE(t.g.populate_given_paths(left, none, s, -4, 0, 3, t.k)); });
  EXPECT_EQ(said.out, "");
  EXPECT_EQ(said.err, "");
  EXPECT_EQ(t.row(s), Row(5, 0));
  EXPECT_EQ(t.edge(s, 0), 0);
}

// Placement around one seed hit, and the state it leaves.
TEST(Placement, MapsHoldTheFirstAnswer) {
  Graph t(5, 1);
  Node_dbg *n = t.node("ACGTTGCATGAA");
  t.prepare();
  const std::string read = "ACGTTGCTTCTA", reversed = "TAGAAGCAACGT";
  // Three mismatches after the seed: fails, and the count is stored.
  ReadMapper &m = *t.mapper;
  EXPECT_FALSE(m.map_approx_a_fragment(0, 0, t.number(n), read.c_str(), reversed.c_str(), 12).placed);
  EXPECT_EQ(m.positions.find(t.number(n), true, 0)->count, 2);
  EXPECT_EQ(read, "ACGTTGCTTCTA");
  EXPECT_STREQ(n->fragment.sequence, "ACGTTGCATGAA");
  m.positions.clear();
  EXPECT_EQ(m.positions.find(t.number(n), true, 0), nullptr);
  EXPECT_EQ(m.positions.size(), 0u);
}

TEST(Placement, NoUniqueContinuationIsStored) {
  Graph t(3, 0);
  Node_dbg *x = t.node("AACC");
  t.link(x, t.node("CCGT"), FF);
  t.link(x, t.node("CCGT"), FF);
  t.prepare();
  ReadMapper &m = *t.mapper;
  const ReadMapper::extension answer = m.map_fragment(t.number(x), "AACCG", 5, 0, 0, true, true);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.count, INT_MAX);
  EXPECT_EQ(m.positions.find(t.number(x), true, 0)->count, INT_MAX);
  EXPECT_EQ(m.positions.size(), 3u);  // x and both targets were entered
}

TEST(Placement, LongSeedsCompareTheLettersTheCodeDrops) {
  // k = 35: the code keeps the last 32 letters, so a read differing in its
  // first three letters finds the node's window; those letters count.
  const std::string node = "ACGTTGCATGAACCTTGGACCATGGTACCGATCGAGTC";
  std::string read = node;
  read[0] = 'T';
  read[1] = 'T';
  for (int d : {1, 2}) {
    Graph t(35, d);
    t.node(node.c_str());
    EXPECT_EQ(t.map({read}), d == 2 ? 1 : 0);
  }
}

TEST(Check, OverlapsFollowTheOrientation) {
  // After the message, a line on standard error names the graph file with
  // the overlap that all its links share and the -k that fits it.
  struct Case {
    const char *what;
    int k;
    const char *x, *y;
    uint8_t label;
    const char *message;  // empty: passes
    const char *hint;
  };
  const Case cases[] = {
      {"FF overlap", 4, "ACGTT", "GTTCA", FF, "", ""},
      {"FR into the reverse complement", 4, "ACGTT", "CAAAC", FR, "", ""},
      {"FR written as FF", 4, "ACGTT", "CAAAC", FF,
       "Two nodes linked with k-1-mers \n\tGTT and \n\tCAA\n should not be linked, exit\n",
       "graph file g.json: no overlap length is shared by all its linked nodes, whatever -k\n"},
      {"short target", 4, "ACGTT", "GT", FF,
       "Two nodes linked with k-1-mers \n\tGTT and \n\tGT\n should not be linked, exit\n",
       "graph file g.json: no overlap length is shared by all its linked nodes, whatever -k\n"},
      {"a graph of a smaller odd k", 7, "ACGTTGCA", "TGCAGG", FF,
       "Two nodes linked with k-1-mers \n\tGTTGCA and \n\tTGCAGG\n should not be linked, exit\n",
       "graph file g.json: its linked nodes overlap by 4 letters: run with -k 5\n"},
      {"a graph of a larger odd k", 5, "ACGTTGCA", "TTGCAGG", FF,
       "Two nodes linked with k-1-mers \n\tTGCA and \n\tTTGC\n should not be linked, exit\n",
       "graph file g.json: its linked nodes overlap by 5 letters, which -k 6 would fit, but seed lengths are odd and "
       "at least 5\n"},
      {"a graph of k below 5", 5, "ACGTT", "TTCA", FF,
       "Two nodes linked with k-1-mers \n\tCGTT and \n\tTTCA\n should not be linked, exit\n",
       "graph file g.json: its linked nodes overlap by 2 letters, which -k 3 would fit, but seed lengths are odd and "
       "at least 5\n"},
  };
  for (const Case &c : cases)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(c.what);
      Graph t(c.k, 0);
      Node_dbg *x = t.node(c.x);
      t.link(x, t.node(c.y), c.label);
      const step_output checked = run_captured([&] { t.g.depth_first_check(t.k, "g.json", threads); });
      EXPECT_EQ(checked.out, c.message);
      EXPECT_EQ(checked.err, c.hint);
      EXPECT_EQ(checked.status, *c.message ? 1 : -1);
      if (checked.status < 0) {
        for (Node_dbg *n : t.g.nodes) EXPECT_FALSE(n->visited);
      }
    }
}

TEST(Check, LongChainAndUnreachedOrientation) {
  // A node with only R-leaving edges, reached from nowhere, is visited
  // forward and its edge is not compared; a long chain is walked without
  // deep recursion.
  Graph t(5, 0);
  Node_dbg *lonely = t.node("ACGTA");
  lonely->add_child(t.node("TTTTT"), RR);
  Node_dbg *prev = t.node("AAAAA");
  for (int i = 0; i < 300000; i++) {
    Node_dbg *next = t.node("AAAAA");
    prev->add_child(next, FF);
    prev = next;
  }
  EXPECT_EQ(stdout_of([&] { t.g.depth_first_check(t.k, "g.json", 4); }), "");
}

}  // namespace
