#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DeBruijnGraph.h"
#include "graph_test_util.h"
#include "nucleotide.h"

namespace {

std::string revcomp_of(std::string s) {
  revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

// The seed length of these graphs: linked nodes share k - 1 letters.
constexpr int k = 5;

// Every edge joins sequences that overlap by k - 1 letters as its label says.
void expect_overlaps(const DBG &g) {
  const size_t k1 = static_cast<size_t>(k - 1);
  for (Node_dbg *x : g.nodes)
    for (Edge_dbg *e : x->edges) {
      std::string from = x->fragment.sequence, to = e->target_node->fragment.sequence;
      if (!leaves_forward(e->label)) from = revcomp_of(from);
      if (!enters_forward(e->label)) to = revcomp_of(to);
      ASSERT_GE(from.size(), k1);
      ASSERT_GE(to.size(), k1);
      EXPECT_EQ(from.substr(from.size() - k1), to.substr(0, k1))
          << x->id << " -" << label_text(e->label) << "-> " << e->target_node->id;
    }
}

void set_edge_counters(DBG &g, Edge_dbg *e, std::vector<uint8_t> counters) {
  for (size_t i = 0; i < counters.size(); i++) set_edge_counter(g, e, static_cast<int>(i), counters[i]);
  Edge_dbg *r = e->find_reverse_edge("g.json");
  for (size_t i = 0; i < counters.size(); i++) set_edge_counter(g, r, static_cast<int>(i), counters[i]);
}

class Editing : public ::testing::Test {
 protected:
  void SetUp() override { g.graph_file = "g.json"; }
  DBG g;
};

TEST_F(Editing, EdgesStayWhenOneReadSetCoversThemEnough) {
  Node_dbg *x = add_node(g, "AACCGGTT", 1);
  Node_dbg *y = add_node(g, "GGTTACGA", 2);
  Node_dbg *z = add_node(g, "GGTTCCCA", 3);
  add_pair(x, y, FF);
  add_pair(x, z, FF);
  g.alloc_coverage(2);
  set_edge_counters(g, x->edges[0], {1, 1});  // 2 reads, but 1 per read set
  set_edge_counters(g, x->edges[1], {0, 2});
  EXPECT_EQ(g.remove_uncovered_edges(2, 2), 1);
  expect_graph_consistent(g);
  ASSERT_EQ(x->edges.size(), 1u);
  EXPECT_EQ(x->edges[0]->target_node, z);
  EXPECT_TRUE(y->edges.empty());
  EXPECT_EQ(z->edges.size(), 1u);
}

TEST_F(Editing, LoopPairsAndSelfReverseLoopsAreRemovedOnce) {
  Node_dbg *x = add_node(g, "AAAAAAAA", 1);
  Node_dbg *p = add_node(g, "ACGTACGT", 2);
  add_pair(x, x, FF);   // FF loop and its RR reverse
  add_pair(p, p, FR);   // its own reverse
  add_pair(x, p, RF);
  g.alloc_coverage(1);
  EXPECT_EQ(g.remove_uncovered_edges(1, 1), 3);
  EXPECT_TRUE(x->edges.empty());
  EXPECT_TRUE(p->edges.empty());
}

TEST_F(Editing, MissingReverseEdgeStopsTheEdgeRemoval) {
  Node_dbg *x = add_node(g, "AACCGGTT", 1);
  Node_dbg *y = add_node(g, "GGTTACGA", 2);
  x->add_child(y, FF);
  g.alloc_coverage(1);
  EXPECT_EXIT(g.remove_uncovered_edges(2, 1), ::testing::ExitedWithCode(1),
              "^Pb\\.\\.\\. a link from 1-AACCGGTT to 2-GGTTACGA exists \\(label 0\\), but not the contrary\\.\\.\\. in graph file g\\.json\n$");
}

TEST_F(Editing, EdgeLeftLeadingToARemovedNodeStopsTheRun) {
  // A file may list an edge without its reverse: the removal of its target
  // cannot take it out, and it would lead to a destroyed node.
  const char *message =
      "^Pb\\.\\.\\. a link from 1-AACCGGTT to 2-GGTTACGA exists \\(label 1\\), but not the contrary\\.\\.\\. in graph file g\\.json\n$";
  struct Case {
    const char *what;
    int (*edit)(DBG &);
  };
  const Case cases[] = {
      {"uncovered node", [](DBG &h) { return h.remove_uncovered_nodes(1, 1); }},
      {"unreachable node", [](DBG &h) { return h.depth_first_clean(); }},
      {"removed node", [](DBG &h) {
         h.remove_node(1);
         return 0;
       }},
  };
  for (const Case &c : cases) {
    DBG h;
    h.graph_file = "g.json";
    Node_dbg *x = add_node(h, "AACCGGTT", 1);
    Node_dbg *y = add_node(h, "GGTTACGA", 2);
    x->add_child(y, RR);  // not followed from the first node, y has no reverse
    h.alloc_coverage(1);
    set_node_counter(h, x, 0, 0, 1);
    EXPECT_EXIT(c.edit(h), ::testing::ExitedWithCode(1), message) << c.what;
  }
}

TEST_F(Editing, NodesStayWhenOnePositionIsCoveredEnough) {
  Node_dbg *x = add_node(g, "AACCGGTT", 1);
  Node_dbg *y = add_node(g, "GGTTACGA", 2);
  Node_dbg *z = add_node(g, "GGTTCCCA", 3);
  add_pair(x, y, FF);
  add_pair(x, z, FF);
  add_pair(y, y, FF);
  g.alloc_coverage(2);
  set_node_counter(g, x, 1, 7, 3);  // one position of one read set
  set_node_counter(g, z, 0, 0, 200);
  for (int p = 0; p < 8; p++)
    for (int j = 0; j < 2; j++) set_node_counter(g, y, j, p, 2);
  EXPECT_EQ(g.remove_uncovered_nodes(3, 2), 1);
  expect_graph_consistent(g);
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(g.nodes[0], x);
  EXPECT_EQ(g.nodes[1], z);
  EXPECT_EQ(x->edges.size(), 1u);
}

TEST_F(Editing, MinCoverageAboveAllCountersEmptiesTheGraph) {
  Node_dbg *x = add_node(g, "AACCGGTT", 1);
  Node_dbg *y = add_node(g, "GGTTACGA", 2);
  add_pair(x, y, FF);
  g.alloc_coverage(1);
  set_edge_counters(g, x->edges[0], {255});
  for (int p = 0; p < 8; p++)
    for (const Node_dbg *n : {x, y}) set_node_counter(g, n, 0, p, 255);
  EXPECT_EQ(g.remove_uncovered_edges(256, 1), 1);
  EXPECT_EQ(g.remove_uncovered_nodes(256, 1), 2);
  EXPECT_TRUE(g.nodes.empty());
  EXPECT_EQ(g.simplify_simple_paths_couples(k), 0);
  EXPECT_EQ(g.depth_first_clean(), 0);
}

TEST_F(Editing, ReachabilityFollowsOrientedPathsFromTheFirstNode) {
  Node_dbg *r = add_node(g, "AACCGGTT", 1);
  Node_dbg *left = add_node(g, "TTTTAACC", 2);   // reached only through r's RR edge
  Node_dbg *flip = add_node(g, "CCCCAACC", 3);   // r -FR-> flip, entered reverse
  Node_dbg *after = add_node(g, "GGGGTTTT", 4);  // flip -RR-> after: followed reverse
  Node_dbg *skipped = add_node(g, "GGTTGGGG", 5); // flip -FF-> skipped is not followed reverse
  Node_dbg *rf = add_node(g, "CCCCAAAA", 6);     // r -RF-> rf, not followed from r
  add_pair(r, left, RR);
  add_pair(r, flip, FR);
  add_pair(flip, after, RR);
  add_pair(flip, skipped, FF);
  add_pair(r, rf, RF);
  EXPECT_EQ(g.depth_first_clean(), 3);
  expect_graph_consistent(g);
  EXPECT_EQ(g.nodes, (std::vector<Node_dbg *>{r, flip, after}));
  for (Node_dbg *n : g.nodes) EXPECT_FALSE(n->visited);
}

TEST_F(Editing, UnreachableNodeWithALoopAfterAnotherEdgeIsRemoved) {
  // Removing x walks its edge to y first, then its loop: the loop must not
  // look for reverses over x's edges whose partners are already gone.
  add_node(g, "CCCCCCCC", 9);
  Node_dbg *x = add_node(g, "AAAAAAAA", 1);
  Node_dbg *y = add_node(g, "AAAATTTT", 2);
  add_pair(x, y, FF);
  add_pair(x, x, FF);
  EXPECT_EQ(g.depth_first_clean(), 2);
  EXPECT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0]->id, 9);
}

TEST_F(Editing, RemoveNodeTakesItsEdgesAndTheirReverses) {
  Node_dbg *x = add_node(g, "AACCGGTT", 1);
  Node_dbg *y = add_node(g, "GGTTACGA", 2);
  Node_dbg *z = add_node(g, "TTTTAACC", 3);
  add_pair(x, y, FF);
  add_pair(x, y, FR);
  add_pair(z, x, FF);
  add_pair(y, z, RF);
  g.remove_node(0);
  expect_graph_consistent(g);
  EXPECT_EQ(g.nodes, (std::vector<Node_dbg *>{y, z}));
  ASSERT_EQ(y->edges.size(), 1u);
  EXPECT_EQ(y->edges[0]->target_node, z);
  ASSERT_EQ(z->edges.size(), 1u);
  EXPECT_EQ(z->edges[0]->target_node, y);
}

TEST_F(Editing, ReachabilityHandlesLongChains) {
  // A chain of 200000 nodes joined by FF edges: all reachable.
  const int n = 200000;
  Node_dbg *prev = add_node(g, "AAAAA", 0);
  for (int i = 1; i < n; i++) {
    Node_dbg *next = add_node(g, "AAAAA", i);
    add_pair(prev, next, FF);
    prev = next;
  }
  add_node(g, "CCCCC", n);
  EXPECT_EQ(g.depth_first_clean(), 1);
  EXPECT_EQ(g.nodes.size(), static_cast<size_t>(n));
}

TEST_F(Editing, ChainMergesIntoOneNodeWhateverTheNodeOrder) {
  std::vector<int> order = {0, 1, 2};
  do {
    DBG h;
    const char *seqs[3] = {"AACCGGTT", "GGTTACGA", "ACGATTCC"};
    const int ids[3] = {5, 3, 9};
    Node_dbg *n[3];
    for (int i : order) n[i] = add_node(h, seqs[i], ids[i]);
    add_pair(n[0], n[1], FF);
    add_pair(n[1], n[2], FF);
    EXPECT_EQ(h.simplify_simple_paths_couples(k), 2);
    ASSERT_EQ(h.nodes.size(), 1u);
    EXPECT_STREQ(h.nodes[0]->fragment.sequence, "AACCGGTTACGATTCC");
    EXPECT_EQ(h.nodes[0]->fragment.length, 16);
    EXPECT_EQ(h.nodes[0]->id, 3);
    EXPECT_TRUE(h.nodes[0]->edges.empty());
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Editing, LongChainGrowsOneNodeAtEitherEnd) {
  // Windows of one text, each the next shifted by one letter: a node at
  // either end of the node list absorbs the whole chain, growing its
  // sequence to the right or to the left.
  std::string text;
  for (int i = 0; i < 3000; i++) text += "ACGTTGCA"[(i * 7 + i / 5) % 8];
  for (bool from_left : {true, false}) {
    DBG h;
    const int n = static_cast<int>(text.size()) - 4;
    std::vector<Node_dbg *> chain(static_cast<size_t>(n));
    for (int j = 0; j < n; j++) {
      const int i = from_left ? j : n - 1 - j;
      chain[static_cast<size_t>(i)] = add_node(h, text.substr(static_cast<size_t>(i), 5).c_str(), i);
    }
    for (int i = 0; i + 1 < n; i++) add_pair(chain[static_cast<size_t>(i)], chain[static_cast<size_t>(i) + 1], FF);
    EXPECT_EQ(h.simplify_simple_paths_couples(k), n - 1);
    ASSERT_EQ(h.nodes.size(), 1u);
    EXPECT_EQ(h.nodes[0]->fragment.sequence, text);
    EXPECT_EQ(h.nodes[0]->id, 0);
  }
}

TEST_F(Editing, FrCoupleJoinsTheReverseComplementAndFlipsLabels) {
  Node_dbg *a = add_node(g, "AACCGGTT", 4);
  Node_dbg *b = add_node(g, "GTCAAACC", 8);
  Node_dbg *c = add_node(g, "TTTTGTCA", 2);
  add_pair(a, b, FR);
  add_pair(b, c, RR);
  expect_overlaps(g);
  ASSERT_TRUE(g.merge_node_couples(a, a->edges[0], k));
  expect_graph_consistent(g);
  expect_overlaps(g);
  EXPECT_EQ(g.nodes, (std::vector<Node_dbg *>{a, c}));
  EXPECT_STREQ(a->fragment.sequence, "AACCGGTTTGAC");
  EXPECT_EQ(a->id, 4);
  ASSERT_EQ(a->edges.size(), 1u);
  EXPECT_EQ(a->edges[0]->target_node, c);
  EXPECT_EQ(a->edges[0]->label, FR);  // RR with its first letter flipped
  ASSERT_EQ(c->edges.size(), 1u);
  EXPECT_EQ(c->edges[0]->target_node, a);
  EXPECT_EQ(c->edges[0]->label, FR);  // FF with its second letter flipped
  EXPECT_EQ(g.simplify_simple_paths_couples(k), 1);  // a then absorbs c
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0]->id, 2);
  EXPECT_EQ(g.nodes[0]->fragment.length, 16);
}

TEST_F(Editing, CoupleOfEveryLabelJoinsInTheOrientationOfTheEdge) {
  // a(A) ends with GGTT; b(B) starts with it and goes on with ACGA.
  for (uint8_t label : {FF, RR, FR, RF}) {
    DBG h;
    const std::string a_text = "AACCGGTT";
    const std::string a_seq = leaves_forward(label) ? a_text : revcomp_of(a_text);
    const std::string b_text = "GGTTACGA";
    Node_dbg *a = add_node(h, a_seq.c_str(), 7);
    Node_dbg *b = add_node(h, (enters_forward(label) ? b_text : revcomp_of(b_text)).c_str(), 3);
    Node_dbg *c = add_node(h, (enters_forward(label) ? "ACGAT" : "ATCGT"), 9);
    add_pair(a, b, label);
    add_pair(b, c, enters_forward(label) ? FF : RR);
    expect_overlaps(h);
    ASSERT_TRUE(h.merge_node_couples(a, a->edges[0], k)) << label_text(label);
    expect_graph_consistent(h);
    expect_overlaps(h);
    const std::string joined = a_text + "ACGA";
    EXPECT_EQ(a->fragment.sequence, leaves_forward(label) ? joined : revcomp_of(joined)) << label_text(label);
    EXPECT_EQ(a->fragment.length, 12);
    EXPECT_EQ(a->id, 3);
    EXPECT_EQ(h.nodes, (std::vector<Node_dbg *>{a, c}));
  }
}

TEST_F(Editing, ParallelEdgesIntoTheAbsorbedNodeMoveToTheMergedNode) {
  // c lists its edge to b twice, b its edge to c once: both of c's edges
  // share b's as their reverse and follow it to a.
  Node_dbg *a = add_node(g, "AACCGGTT", 1);
  Node_dbg *b = add_node(g, "GGTTACGA", 2);
  Node_dbg *c = add_node(g, "ACGATTCC", 3);
  add_pair(a, b, FF);
  add_pair(b, c, FF);
  c->add_child(b, RR);
  ASSERT_TRUE(g.merge_node_couples(a, a->edges[0], k));
  EXPECT_EQ(g.nodes, (std::vector<Node_dbg *>{a, c}));
  ASSERT_EQ(c->edges.size(), 2u);
  for (Edge_dbg *d : c->edges) EXPECT_EQ(d->target_node, a);
  expect_graph_consistent(g);
  EXPECT_EQ(g.simplify_simple_paths_couples(k), 1);
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_STREQ(g.nodes[0]->fragment.sequence, "AACCGGTTACGATTCC");
}

TEST_F(Editing, EdgeIntoTheAbsorbedNodeWithoutReverseStopsTheMerging) {
  // d -RR-> b is listed without its reverse: merging b into a cannot move it.
  Node_dbg *a = add_node(g, "AACCGGTT", 1);
  Node_dbg *b = add_node(g, "GGTTACGA", 2);
  Node_dbg *d = add_node(g, "GGTTACGA", 4);
  add_pair(a, b, FF);
  d->add_child(b, RR);
  EXPECT_EXIT(g.simplify_simple_paths_couples(k), ::testing::ExitedWithCode(1),
              "^Pb\\.\\.\\. a link from 4-GGTTACGA to 2-GGTTACGA exists \\(label 1\\), but not the "
              "contrary\\.\\.\\. in graph file g\\.json\n$");
}

TEST_F(Editing, CouplesThatDoNotQualifyAreLeft) {
  struct Case {
    const char *what;
    void (*build)(DBG &);
  };
  const Case cases[] = {
      {"branch", [](DBG &h) {
         Node_dbg *x = add_node(h, "AACCGGTT", 1);
         add_pair(x, add_node(h, "GGTTACGA", 2), FF);
         add_pair(x, add_node(h, "GGTTCCCC", 3), FF);
       }},
      {"two ways in", [](DBG &h) {
         Node_dbg *b = add_node(h, "GGTTACGA", 2);
         add_pair(add_node(h, "AACCGGTT", 1), b, FF);
         add_pair(add_node(h, "CCCCGGTT", 3), b, FF);
       }},
      {"double link", [](DBG &h) {
         Node_dbg *x = add_node(h, "GGTTACGG", 1);
         Node_dbg *y = add_node(h, "ACGGGGTT", 2);
         add_pair(x, y, FF);
         add_pair(y, x, FF);
       }},
      {"self-loop", [](DBG &h) {
         Node_dbg *x = add_node(h, "AAAAAAAA", 1);
         add_pair(x, x, FF);
       }},
      {"no edges", [](DBG &h) { add_node(h, "AACCGGTT", 1); }},
  };
  for (const Case &c : cases) {
    DBG h;
    c.build(h);
    const size_t nodes = h.nodes.size();
    EXPECT_EQ(h.simplify_simple_paths_couples(k), 0) << c.what;
    EXPECT_EQ(h.nodes.size(), nodes) << c.what;
    for (Node_dbg *x : h.nodes)
      for (Edge_dbg *e : x->edges) EXPECT_FALSE(h.merge_node_couples(x, e, k)) << c.what;
  }
}

TEST_F(Editing, SelfReverseLoopOfTheAbsorbedNodeBecomesALoopOfTheMergedNode) {
  struct Case {
    uint8_t couple, loop, merged_loop;
  };
  for (const Case &c : {Case{FF, FR, FR}, Case{FR, RF, FR}}) {
    DBG h;
    Node_dbg *a = add_node(h, "AACCGGTT", 1);
    // B is entered forward after FF, reverse after FR; its loop sits at the
    // far end in either case.
    Node_dbg *b = add_node(h, c.couple == FF ? "GGTTACGT" : "ACGTAACC", 2);
    add_pair(a, b, c.couple);
    add_pair(b, b, c.loop);
    expect_overlaps(h);
    EXPECT_EQ(h.simplify_simple_paths_couples(k), 1);
    expect_graph_consistent(h);
    expect_overlaps(h);
    ASSERT_EQ(h.nodes.size(), 1u);
    ASSERT_EQ(a->edges.size(), 1u);
    EXPECT_EQ(a->edges[0]->target_node, a);
    EXPECT_EQ(a->edges[0]->label, c.merged_loop);
  }
}

TEST_F(Editing, JoinWithAShortSequenceStaysInsideIt) {
  Node_dbg *a = add_node(g, "AACCGGTT", 1);
  Node_dbg *b = add_node(g, "GG", 2);
  add_pair(a, b, FF);
  EXPECT_TRUE(g.merge_node_couples(a, a->edges[0], k));
  EXPECT_STREQ(a->fragment.sequence, "AACCGGTT");
}

TEST_F(Editing, RandomGraphsStayConsistentThroughEveryStep) {
  // Random pairs of reverse edges (loops included, no parallel pairs) and
  // random counters: after every editing step each edge has its reverse and
  // leads to a node of the graph.
  std::mt19937 random(7);
  int edits[4] = {0, 0, 0, 0};
  for (int round = 0; round < 300; round++) {
    DBG h;
    const int n = 2 + static_cast<int>(random() % 12);
    for (int i = 0; i < n; i++) add_node(h, "AACCGGTTAA", static_cast<int>(random() % 20));
    std::set<std::tuple<Node_dbg *, Node_dbg *, uint8_t>> listed;
    const int pairs = static_cast<int>(random() % static_cast<unsigned>(2 * n));
    for (int p = 0; p < pairs; p++) {
      Node_dbg *x = h.nodes[random() % h.nodes.size()];
      Node_dbg *y = h.nodes[random() % h.nodes.size()];
      const uint8_t label = static_cast<uint8_t>(random() % 4);
      if (listed.count({x, y, label}) || listed.count({y, x, reverse_label(label)})) continue;
      listed.insert({x, y, label});
      add_pair(x, y, label);
    }
    h.alloc_coverage(2);
    for (Node_dbg *x : h.nodes) {
      for (int s = 0; s < 2; s++) set_node_counter(h, x, s, static_cast<int>(random() % 10), static_cast<unsigned>(random() % 4));
      for (Edge_dbg *e : x->edges)
        if (h.edge_coverage(e, 0) == 0) set_edge_counters(h, e, {static_cast<uint8_t>(random() % 4), 0});
    }
    edits[0] += h.remove_uncovered_edges(2, 2);
    expect_graph_consistent(h);
    edits[1] += h.remove_uncovered_nodes(2, 2);
    expect_graph_consistent(h);
    edits[2] += h.simplify_simple_paths_couples(k);
    expect_graph_consistent(h);
    edits[3] += h.depth_first_clean();
    expect_graph_consistent(h);
    if (HasFailure()) break;
  }
  for (int count : edits) EXPECT_GT(count, 0);  // every step had work to do
}

TEST_F(Editing, ModifyStepsKeepTheGraphConsistent) {
  // A mapped-looking graph: a covered chain with a weak branch and an
  // unreachable repeat.
  Node_dbg *x = add_node(g, "AACCGGTT", 1);
  Node_dbg *y = add_node(g, "GGTTACGA", 2);
  Node_dbg *z = add_node(g, "ACGATTCC", 3);
  Node_dbg *w = add_node(g, "ACGAGGGG", 4);
  Node_dbg *u = add_node(g, "CCCCCCCC", 5);
  add_pair(x, y, FF);
  add_pair(y, z, FF);
  add_pair(y, w, FF);
  add_pair(u, u, FF);
  g.alloc_coverage(1);
  set_edge_counters(g, x->edges[0], {3});
  set_edge_counters(g, y->edges[1], {3});
  set_edge_counters(g, u->edges[0], {3});
  for (Node_dbg *n : g.nodes)
    if (n != w) set_node_counter(g, n, 0, 0, 2);
  EXPECT_EQ(g.remove_uncovered_edges(2, 1), 1);
  expect_graph_consistent(g);
  EXPECT_EQ(g.remove_uncovered_nodes(2, 1), 1);
  expect_graph_consistent(g);
  EXPECT_EQ(g.simplify_simple_paths_couples(k), 2);
  expect_graph_consistent(g);
  expect_overlaps(g);
  EXPECT_EQ(g.depth_first_clean(), 1);
  expect_graph_consistent(g);
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_STREQ(g.nodes[0]->fragment.sequence, "AACCGGTTACGATTCC");
}

}  // namespace
