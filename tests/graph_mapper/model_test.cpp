#include <gtest/gtest.h>

#include "DeBruijnGraph.h"
#include "PositionMaps.h"
#include "graph_test_util.h"
#include "nucleotide.h"

namespace {

class GraphModel : public ::testing::Test {
 protected:
  DBG g;
};

TEST_F(GraphModel, NodeIdToNodeNumber) {
  EXPECT_EQ(g.node_id_to_node_number(0), -1);
  add_node(g, "ACGT", 7);
  add_node(g, "CCCC", 3);
  add_node(g, "GGGG", 7);
  EXPECT_EQ(g.node_id_to_node_number(3), 1);
  EXPECT_EQ(g.node_id_to_node_number(7), 0);  // the first of equal ids
  EXPECT_EQ(g.node_id_to_node_number(4), -1);
}

TEST_F(GraphModel, IsPalindromic) {
  EXPECT_TRUE(Fragment("ACGT").isPalindromic());
  EXPECT_FALSE(Fragment("ACG").isPalindromic());
  EXPECT_TRUE(Fragment("").isPalindromic());
  EXPECT_FALSE(Fragment("AAAA").isPalindromic());
  EXPECT_TRUE(Fragment("GAATTC").isPalindromic());
}

TEST_F(GraphModel, ReverseEdges) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  Node_dbg *p = add_node(g, "ACGT", 3);
  add_pair(x, y, FF);
  add_pair(x, y, FR);
  add_pair(p, p, RF);  // its own reverse
  EXPECT_EQ(get_reverse_edge(x, x->edges[0], "g.json"), y->edges[0]);
  EXPECT_EQ(y->edges[0]->label, RR);
  EXPECT_EQ(get_reverse_edge(x, x->edges[1], "g.json"), y->edges[1]);
  EXPECT_EQ(y->edges[1]->label, FR);
  EXPECT_EQ(get_reverse_edge(y, y->edges[0], "g.json"), x->edges[0]);
  EXPECT_EQ(get_reverse_edge(p, p->edges[0], "g.json"), p->edges[0]);
  EXPECT_EQ(x->edges[0]->find_reverse_edge("g.json"), y->edges[0]);
  EXPECT_EQ(y->edges[1]->find_reverse_edge("g.json"), x->edges[1]);
  EXPECT_EQ(p->edges[0]->find_reverse_edge("g.json"), p->edges[0]);
}

TEST_F(GraphModel, ParallelEdgesShareTheFirstReverse) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  add_pair(x, y, FF);
  add_pair(x, y, FF);
  EXPECT_EQ(get_reverse_edge(x, x->edges[0], "g.json"), y->edges[0]);
  EXPECT_EQ(get_reverse_edge(x, x->edges[1], "g.json"), y->edges[0]);
}

TEST_F(GraphModel, MissingReverseEdgeEndsTheRun) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  x->add_child(y, FR);
  EXPECT_EXIT(get_reverse_edge(x, x->edges[0], "g.json"), ::testing::ExitedWithCode(1),
              "^Pb\\.\\.\\. a link from 1-ACGTA to 2-GTAAC exists \\(label 2\\), but not the contrary\\.\\.\\. in graph file g\\.json\n$");
  // y has an FR edge back to x, but x's FR edge to y is not its reverse's
  // partner: x has none, so the lookup from y stops first.
  y->add_child(x, RR);
  EXPECT_EXIT(x->edges[0]->find_reverse_edge("g.json"), ::testing::ExitedWithCode(1), "^edge to 2 \\(label 2\\) has no reverse in graph file g.json\n$");
}

TEST_F(GraphModel, AllocCoverageQualityZeroesEveryCounter) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAACG", 2);
  add_node(g, "", 3);
  add_pair(x, y, FF);
  g.alloc_coverage(3);
  for (Node_dbg *n : g.nodes) {
    ASSERT_NE(n->fragment.coverage, nullptr);
    EXPECT_EQ(n->fragment.coverage_rows, 3);
    for (int i = 0; i < 3; i++)
      for (int p = 0; p < n->fragment.length; p++) EXPECT_EQ(n->fragment.coverage[i][p], 0);
    for (Edge_dbg *e : n->edges)
      for (int i = 0; i < 3; i++) EXPECT_EQ(e->coverage[i], 0);
  }
}

TEST_F(GraphModel, IncreaseCoverageSaturatesPerCounter) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  Node_dbg *p = add_node(g, "ACGT", 3);
  add_pair(x, y, FF);
  add_pair(p, p, FR);
  g.alloc_coverage(2);
  Edge_dbg *e = x->edges[0], *r = y->edges[0];
  e->increase_coverage(1, "g.json");
  EXPECT_EQ(e->coverage[0], 0);
  EXPECT_EQ(e->coverage[1], 1);
  EXPECT_EQ(r->coverage[1], 1);
  e->coverage[1] = 255;
  r->coverage[1] = 254;
  e->increase_coverage(1, "g.json");
  EXPECT_EQ(e->coverage[1], 255);
  EXPECT_EQ(r->coverage[1], 255);
  r->increase_coverage(1, "g.json");
  EXPECT_EQ(e->coverage[1], 255);
  EXPECT_EQ(r->coverage[1], 255);

  Edge_dbg *loop = p->edges[0];
  loop->increase_coverage(0, "g.json");  // its own reverse: two per call
  EXPECT_EQ(loop->coverage[0], 2);
  loop->coverage[0] = 254;
  loop->increase_coverage(0, "g.json");
  EXPECT_EQ(loop->coverage[0], 255);
}

TEST_F(GraphModel, PositionMaps) {
  Node_dbg *x = add_node(g, "ACGTA", 1);
  PositionMaps positions;
  EXPECT_EQ(positions.find(x, true, -3), nullptr);
  positions.store(x, true, -3, 1, nullptr);
  positions.store(x, true, -3, 0, nullptr);  // the first entry stays
  EXPECT_NE(positions.find(x, true, -3), nullptr);
  EXPECT_EQ(positions.find(x, false, -3), nullptr);
  EXPECT_EQ(positions.find(x, true, -2), nullptr);
  EXPECT_EQ(positions.find(x, true, -3)->count, 1);
}

}  // namespace
