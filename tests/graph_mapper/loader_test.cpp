#include "Loader.h"

#include <gtest/gtest.h>

#include <string>

#include "graph_test_util.h"

namespace {

using ::testing::ExitedWithCode;

// Loads a single-graph text; the "adding node" lines go to *printed.
DBG *load_single(const std::string &text, std::string *printed = nullptr) {
  TempFile f(text);
  captured_output said(stdout);
  DBG *g = load_json(f.path());
  const std::string out = said.take();
  if (printed) *printed = out;
  return g;
}

std::vector<DBG *> load_multi(const std::string &text, std::string *printed = nullptr) {
  TempFile f(text);
  captured_output said(stdout);
  std::vector<DBG *> graphs = load_fanbrook_json(f.path());
  const std::string out = said.take();
  if (printed) *printed = out;
  return graphs;
}

std::string node_json(const char *data) { return std::string("{\"data\": {") + data + "}}"; }

std::string single(const std::string &nodes, const std::string &edges) {
  return "{\"nodes\": [" + nodes + "],\n \"edges\": [" + edges + "]}";
}

TEST(LoadJson, BuildsNodesAndEdgesAsListed) {
  std::string printed;
  DBG *g = load_single(single(node_json("\"id\": 5, \"sequence\": \"ACGTA\", \"length\": 5") + "," +
                                  node_json("\"id\": 9, \"sequence\": \"GTAAC\", \"note\": 1.5"),
                              node_json("\"source\": 5, \"target\": 9, \"direction\": \"FF\"") + "," +
                                  node_json("\"source\": 9, \"target\": 5, \"direction\": \"rr\"") + "," +
                                  node_json("\"source\": 9, \"target\": 9, \"direction\": \"fr\", \"w\": true") + "," +
                                  node_json("\"source\": 5, \"target\": 5, \"direction\": \"RF\"")),
                       &printed);
  EXPECT_EQ(printed, "adding node ACGTA = 0\nadding node GTAAC = 1\n");
  ASSERT_EQ(g->nodes.size(), 2u);
  Node_dbg *a = g->nodes[0], *b = g->nodes[1];
  EXPECT_EQ(a->id, 5);
  EXPECT_STREQ(a->fragment.sequence, "ACGTA");
  EXPECT_EQ(b->id, 9);
  ASSERT_EQ(a->edges.size(), 2u);
  EXPECT_EQ(a->edges[0]->target_node, b);
  EXPECT_EQ(a->edges[0]->label, FF);
  EXPECT_EQ(a->edges[1]->target_node, a);
  EXPECT_EQ(a->edges[1]->label, RF);
  ASSERT_EQ(b->edges.size(), 2u);
  EXPECT_EQ(b->edges[0]->label, RR);
  EXPECT_EQ(b->edges[1]->label, FR);
  EXPECT_EQ(b->edges[1]->target_node, b);
  EXPECT_EQ(a->edges[0]->counter, kUncounted);
  delete g;
}

TEST(LoadJson, MissingMembersTakeTheValueReadLast) {
  // An integer "id" in an edge's data goes to node_id and leaves the edge
  // alone. The second edge has no direction: it keeps FR.
  DBG *g = load_single(single(node_json("\"id\": 5, \"sequence\": \"ACGTA\"") + "," +
                                  node_json("\"id\": 6, \"sequence\": \"GTAAC\""),
                              node_json("\"id\": 77, \"source\": 5, \"target\": 5, \"direction\": \"FR\"") + "," +
                                  node_json("\"source\": 5, \"target\": 6")));
  ASSERT_EQ(g->nodes.size(), 2u);
  ASSERT_EQ(g->nodes[0]->edges.size(), 2u);
  EXPECT_EQ(g->nodes[0]->edges[0]->label, FR);
  EXPECT_EQ(g->nodes[0]->edges[1]->label, FR);
  EXPECT_EQ(g->nodes[0]->edges[1]->target_node, g->nodes[1]);
  delete g;
}

TEST(LoadJson, StringIdOfAnEdgeIsPassedOver) {
  DBG *g = load_single(single(node_json("\"id\": 1, \"sequence\": \"ACGTA\"") + "," +
                                  node_json("\"id\": 2, \"sequence\": \"GTAAC\""),
                              node_json("\"id\": \"e0\", \"source\": 1, \"target\": 2, \"direction\": \"FF\"") +
                                  "," +
                                  node_json("\"id\": \"e1\", \"source\": 2, \"target\": 1, \"direction\": \"RR\"")));
  Node_dbg *a = g->nodes[0], *b = g->nodes[1];
  ASSERT_EQ(a->edges.size(), 1u);
  EXPECT_EQ(a->edges[0]->target_node, b);
  ASSERT_EQ(b->edges.size(), 1u);
  EXPECT_EQ(b->edges[0]->target_node, a);
  EXPECT_EQ(b->edges[0]->label, RR);
  delete g;
}

TEST(LoadJson, DeeplyNestedTextIsWalkedWithoutRecursion) {
  const int depth = 300000;
  DBG *g = load_single("{\"nodes\": [" + std::string(depth, '[') + std::string(depth, ']') + "], \"edges\": []}");
  EXPECT_TRUE(g->nodes.empty());
  delete g;
}

TEST(LoadJson, Failures) {
  struct Case {
    std::string text;
    int status;
    std::string stderr_regex;
  };
  const std::vector<Case> cases = {
      {"{\"edges\": [" + node_json("\"source\": 3, \"target\": 4, \"direction\": \"FF\"") + "], \"nodes\": []}", 1,
       "^cannot find node with id 3 in the graph; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"A\""), node_json("\"source\": 1, \"target\": 8")), 1,
       "^cannot find node with id 8 in the graph; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"A\""),
              node_json("\"source\": 1, \"target\": 1, \"direction\": \"Ff\"")),
       1, "^Unrecognized direction Ff\n$"},
      {single(node_json("\"id\": 1"), ""), 1, "node record \\(id 1\\) without \"sequence\""},
      {"{\"nodes\": [\n{\"data\": {\"id\": 1 \"sequence\": tru}}]}", 1,
       "^Error loading the de bruijn graph in /tmp/verilap_test_[^ ]* at line 2: Unknown identifier\n"
       "tru\\}\\}\\]\\}\n\n$"},
      {"", 1, "^graph file /tmp/verilap_test_[^ ]* is empty\n$"},
      // Ids: each node's own integer, given once.
      {single(node_json("\"id\": 4, \"sequence\": \"ACGTA\"") + "," + node_json("\"id\": 4, \"sequence\": \"GTAAC\""),
              ""),
       1, "^Error in graph file /tmp/verilap_test_[^ ]*: node id 4 given twice; exit\n$"},
      {single(node_json("\"id\": 5, \"sequence\": \"ACGTA\"") + "," + node_json("\"sequence\": \"GTAAC\""), ""), 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: a node record without \"id\" takes id 5, already a node's; "
       "exit\n$"},
      {single(node_json("\"id\": \"n12\", \"sequence\": \"ACGTA\""), ""), 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: node id \"n12\" is not an integer; string ids are read from "
       "multi-graph files, with -M; exit\n$"},
      {single(node_json("\"id\": 1.5, \"sequence\": \"ACGTA\""), ""), 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: node id is not an integer; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), node_json("\"source\": \"n1\", \"target\": 1")), 1,
       ": edge source \"n1\" is not an integer; string ids"},
      {single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), node_json("\"source\": 1, \"target\": null")), 1,
       ": edge target is not an integer; exit\n$"},
      // The nodes list.
      {"{\"foo\": 1}", 1, "^Error in graph file /tmp/verilap_test_[^ ]*: no \"nodes\" list; exit\n$"},
      {"{\"nodes\": 3, \"edges\": []}", 1, ": no \"nodes\" list; exit\n$"},
  };
  for (const Case &c : cases) {
    TempFile f(c.text);
    EXPECT_EXIT(load_json(f.path()), ExitedWithCode(c.status), c.stderr_regex) << c.text;
  }
  EXPECT_EXIT(load_json("/nonexistent/graph.json"), ExitedWithCode(1), "/nonexistent/graph.json");
}

std::string multi_graph(const std::string &nodes, const std::string &edges) {
  return "{\"data\": {\"firstNodeId\": \"n1\"}, \"nodes\": [" + nodes + "], \"edges\": [" + edges + "]}";
}

TEST(LoadFanbrookJson, ReadsEveryGraphWithStringIds) {
  std::string printed;
  std::vector<DBG *> graphs = load_multi(
      "{\"version\": 2, \"extremGraphs\": [" +
          multi_graph(node_json("\"id\": \"n7\", \"sequence\": \"ACGTA\"") + "," +
                          node_json("\"id\": \"x8\", \"sequence\": \"GTAAC\"") + "," +
                          node_json("\"id\": \"7\", \"sequence\": \"TTTTT\""),
                      node_json("\"id\": \"e0\", \"source\": \"n7\", \"target\": \"n8\", \"direction\": \"FF\"") + "," +
                          node_json("\"id\": \"e1\", \"source\": \"n8\", \"target\": \"n7\", \"direction\": \"RR\"")) +
          "," + multi_graph(node_json("\"id\": \"n3\", \"sequence\": \"CCCCC\""), "") +
          "], \"nodes\": [" + node_json("\"id\": \"n1\", \"sequence\": \"AAAAA\"") + "]}",
      &printed);
  EXPECT_EQ(printed, "DONE, read 2 graphs \n");
  ASSERT_EQ(graphs.size(), 2u);
  ASSERT_EQ(graphs[0]->nodes.size(), 3u);
  EXPECT_EQ(graphs[0]->nodes[0]->id, 7);
  EXPECT_EQ(graphs[0]->nodes[1]->id, 8);
  EXPECT_EQ(graphs[0]->nodes[2]->id, 0);  // no letter before the digits
  EXPECT_STREQ(graphs[0]->nodes[1]->fragment.sequence, "GTAAC");
  ASSERT_EQ(graphs[0]->nodes[0]->edges.size(), 1u);
  EXPECT_EQ(graphs[0]->nodes[0]->edges[0]->target_node, graphs[0]->nodes[1]);
  EXPECT_EQ(graphs[0]->nodes[1]->edges[0]->label, RR);
  ASSERT_EQ(graphs[1]->nodes.size(), 1u);  // nodes outside "extremGraphs" are ignored
  EXPECT_EQ(graphs[1]->nodes[0]->id, 3);
}

TEST(LoadFanbrookJson, EmptyGraphList) {
  std::string printed;
  EXPECT_TRUE(load_multi("{\"extremGraphs\": []}", &printed).empty());
  EXPECT_EQ(printed, "DONE, read 0 graphs \n");
}

TEST(LoadFanbrookJson, Failures) {
  struct Case {
    std::string text;
    int status;
    std::string stderr_regex;
  };
  const std::vector<Case> cases = {
      {"{\"extremGraphs\": [{\"nodes\": [" + node_json("\"id\": \"n1\", \"sequence\": \"A\"") + "]}]}", 1,
       "node record before any graph's \"data\""},
      {"{\"extremGraphs\": [" + multi_graph(node_json("\"id\": \"n1\""), "") + "]}", 1,
       "node record \\(id 1\\) without \"sequence\""},
      {"{\"extremGraphs\": [" +
           multi_graph(node_json("\"id\": \"n1\", \"sequence\": \"A\""),
                       node_json("\"source\": \"n1\", \"target\": \"n2\", \"direction\": \"FF\"")) +
           "]}",
       1, "^cannot find node with id 2 in the graph; exit\n$"},
      {"{\"extremGraphs\": [" +
           multi_graph(node_json("\"id\": \"n1\", \"sequence\": \"A\""),
                       node_json("\"source\": \"n1\", \"target\": \"n1\", \"direction\": \"rF\"")) +
           "]}",
       1, "^Unrecognized direction rF\n$"},
      {"{\n\"extremGraphs\": [\n}", 1,
       "^Error loading the de bruijn graph in /tmp/verilap_test_[^ ]* at line 3: Mismatch closing brace/bracket\n$"},
      {" \n\t ", 1, "^graph file /tmp/verilap_test_[^ ]* is empty\n$"},
      {"{\"extremGraphs\": [" +
           multi_graph(node_json("\"id\": \"n7\", \"sequence\": \"ACGTA\"") + "," +
                           node_json("\"id\": \"x7\", \"sequence\": \"GTAAC\""),
                       "") +
           "]}",
       1, ": node id 7 given twice; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(node_json("\"id\": 7, \"sequence\": \"ACGTA\""), "") + "]}", 1,
       ": node id is not a string such as \"n12\", as multi-graph files \\(-M\\) give; exit\n$"},
      {"{\"extremGraphs\": [{\"data\": {}, \"edges\": []}, " +
           multi_graph(node_json("\"id\": \"n1\", \"sequence\": \"A\""), "") + "]}",
       1, "^Error in graph file /tmp/verilap_test_[^ ]*: graph 0 has no \"nodes\" list; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(node_json("\"id\": \"n1\", \"sequence\": \"A\""), "") +
           ", {\"data\": {}}]}",
       1, ": graph 1 has no \"nodes\" list; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), ""), 1,
       ": no \"extremGraphs\" list of graphs \\(-M reads multi-graph files\\); exit\n$"},
  };
  for (const Case &c : cases) {
    TempFile f(c.text);
    EXPECT_EXIT(load_fanbrook_json(f.path()), ExitedWithCode(c.status), c.stderr_regex) << c.text;
  }
}

}  // namespace
