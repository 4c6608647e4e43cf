#include <gtest/gtest.h>

#include <string>

#include "DeBruijnGraph.h"
#include "graph_test_util.h"
#include "nucleotide.h"

namespace {

std::string write_graph(const DBG &g, int read_sets, bool coverage, bool wrap, int *counter = nullptr) {
  int local = 0;
  int &edge_counter = counter ? *counter : local;
  return capture([&](FILE *f) { g.output_graph(f, read_sets, edge_counter, coverage, wrap); });
}

TEST(GraphWriter, EmptyGraph) {
  DBG g;
  EXPECT_EQ(write_graph(g, 1, true, true), "{\n\"nodes\": [\n],\n\"edges\": [\n\n]}");
  EXPECT_EQ(write_graph(g, 1, false, false), "\"nodes\": [\n],\n\"edges\": [\n\n]");
}

TEST(GraphWriter, GraphWithoutEdges) {
  DBG g;
  add_node(g, "ACGTA", 4);
  add_node(g, "TTT", 12);
  EXPECT_EQ(write_graph(g, 2, false, true),
            "{\n\"nodes\": [\n"
            "{ \"data\": { \"id\": \"n4\", \"sequence\": \"ACGTA\", \"length\": 5 }},\n"
            "{ \"data\": { \"id\": \"n12\", \"sequence\": \"TTT\", \"length\": 3 }}\n"
            "],\n\"edges\": [\n"
            "\n]}");
}

TEST(GraphWriter, ModifyModeEdgesRunTheCounterAcrossNodes) {
  DBG g;
  Node_dbg *x = add_node(g, "ACGTA", 1);
  Node_dbg *y = add_node(g, "GTAAC", 2);
  add_node(g, "GGG", 3);
  Node_dbg *z = add_node(g, "TAACC", 4);
  add_pair(x, y, FF);
  add_pair(y, z, RF);
  int counter = 5;
  EXPECT_EQ(write_graph(g, 1, false, true, &counter),
            "{\n\"nodes\": [\n"
            "{ \"data\": { \"id\": \"n1\", \"sequence\": \"ACGTA\", \"length\": 5 }},\n"
            "{ \"data\": { \"id\": \"n2\", \"sequence\": \"GTAAC\", \"length\": 5 }},\n"
            "{ \"data\": { \"id\": \"n3\", \"sequence\": \"GGG\", \"length\": 3 }},\n"
            "{ \"data\": { \"id\": \"n4\", \"sequence\": \"TAACC\", \"length\": 5 }}\n"
            "],\n\"edges\": [\n"
            "\n{ \"data\":{ \"id\": \"e5\", \"source\": \"n1\",\"target\": \"n2\",\"direction\": \"FF\"}},\n"
            "{ \"data\":{ \"id\": \"e6\", \"source\": \"n2\",\"target\": \"n1\",\"direction\": \"RR\"}},\n"
            "{ \"data\":{ \"id\": \"e7\", \"source\": \"n2\",\"target\": \"n4\",\"direction\": \"RF\"}},\n"
            "{ \"data\":{ \"id\": \"e8\", \"source\": \"n4\",\"target\": \"n2\",\"direction\": \"RF\"}}"
            "\n]}");
  EXPECT_EQ(counter, 9);
}

TEST(GraphWriter, CoverageModeWithTwoReadSets) {
  DBG g;
  Node_dbg *x = add_node(g, "ACGT", 1);
  Node_dbg *y = add_node(g, "", 2);
  add_pair(x, y, FR);
  g.alloc_coverage(2);
  const uint8_t row0[4] = {1, 2, 3, 3};
  for (int p = 0; p < 4; p++) x->fragment.coverage[0][p] = row0[p];
  x->fragment.coverage[1][2] = 255;
  x->edges[0]->coverage[0] = 7;
  y->edges[0]->coverage[1] = 255;
  const std::string block_head = "\t\t{\n\t\t\t\"id\":\"file_";
  EXPECT_EQ(write_graph(g, 2, true, true),
            "{\n\"nodes\": [\n"
            "{ \"data\": { \"id\": \"n1\", \"sequence\": \"ACGT\", \"coverage\":[\n" +
                block_head + "1\",\n\t\t\t\"avg_coverage\": 2.25\n\t\t},\n" + block_head +
                "2\",\n\t\t\t\"avg_coverage\": 63.75\n\t\t}\n"
                "]\n, \"length\": 4 }},\n"
                "{ \"data\": { \"id\": \"n2\", \"sequence\": \"\", \"coverage\":[\n" +
                block_head + "1\",\n\t\t\t\"avg_coverage\": 0.00\n\t\t},\n" + block_head +
                "2\",\n\t\t\t\"avg_coverage\": 0.00\n\t\t}\n"
                "]\n, \"length\": 0 }}\n"
                "],\n\"edges\": [\n"
                "\n{ \"data\":{ \"id\": \"e0\", \"source\": \"n1\",\"target\": \"n2\",\"direction\": \"FR\", \"coverage\":[\n" +
                block_head + "1\",\n\t\t\t\"avg_coverage\": 7\n\t\t},\n" + block_head +
                "2\",\n\t\t\t\"avg_coverage\": 0\n\t\t}\n"
                "]\n}},\n"
                "{ \"data\":{ \"id\": \"e1\", \"source\": \"n2\",\"target\": \"n1\",\"direction\": \"FR\", \"coverage\":[\n" +
                block_head + "1\",\n\t\t\t\"avg_coverage\": 0\n\t\t},\n" + block_head +
                "2\",\n\t\t\t\"avg_coverage\": 255\n\t\t}\n"
                "]\n}}"
                "\n]}");
}

TEST(GraphWriter, SetFirstNodeId) {
  DBG g;
  std::string line = "  \"firstNodeId\": \"n12\", \"other\": \"n5\"\n";
  g.set_firstNodeId(line);  // no nodes: unchanged
  EXPECT_EQ(line, "  \"firstNodeId\": \"n12\", \"other\": \"n5\"\n");
  add_node(g, "ACGTA", 7);
  add_node(g, "ACGTA", 3);
  g.set_firstNodeId(line);
  EXPECT_EQ(line, "  \"firstNodeId\": \"n7\", \"other\": \"n5\"\n");
  g.nodes[0]->id = 123;
  g.set_firstNodeId(line);
  EXPECT_EQ(line, "  \"firstNodeId\": \"n123\", \"other\": \"n5\"\n");
  std::string other = "  \"lastNodeId\": \"n12\"\n";
  g.set_firstNodeId(other);
  EXPECT_EQ(other, "  \"lastNodeId\": \"n12\"\n");
  std::string no_match = "\"firstNodeId\": \"x12\"\n";
  g.set_firstNodeId(no_match);
  EXPECT_EQ(no_match, "\"firstNodeId\": \"x12\"\n");
}

// A multi-graph file: lines around the graph section are copied, graph
// attribute lines are copied (with "firstNodeId" rewritten), the input's own
// lists are replaced and edge numbers run on across graphs. The third graph
// object has no loaded graph and is copied unchanged.
TEST(GraphWriter, OutputGraphsRewritesAMultiGraphFile) {
  const std::string input =
      "{\n"
      "  \"name\": \"run\",\n"
      "  \"extremGraphs\": [\n"
      "    {\n"
      "      \"data\": {\n"
      "        \"firstNodeId\": \"n12\",\n"
      "        \"size\": 2\n"
      "      },\n"
      "      \"nodes\": [\n"
      "        { \"data\": { \"id\": \"n12\", \"sequence\": \"ACGTA\" } }\n"
      "      ],\n"
      "      \"edges\": [\n"
      "      ]\n"
      "    },\n"
      "    {\n"
      "      \"data\": { \"firstNodeId\": \"n100\" },\n"
      "      \"nodes\": [ ],\n"
      "      \"edges\": [ ]\n"
      "    },\n"
      "    {\n"
      "      \"nodes\": [ ]\n"
      "    }\n"
      "  ],\n"
      "  \"tail\": 1\n"
      "}\n";
  const std::vector<char> in(input.c_str(), input.c_str() + input.size() + 1);
  DBG g0, g1;
  Node_dbg *a = add_node(g0, "ACGTA", 3);
  Node_dbg *b = add_node(g0, "GTAAC", 12);
  add_pair(a, b, FF);
  Node_dbg *c = add_node(g1, "CCCCC", 100);
  add_pair(c, c, FF);
  std::vector<DBG *> graphs = {&g0, &g1};
  std::string out;
  const std::string said =
      stdout_of([&] { out = capture([&](FILE *f) { DBG::output_graphs(in, f, 1, false, graphs); }); });
  EXPECT_EQ(said, "output graph coverage = false\nI have output 3 subgraphs\n");
  EXPECT_EQ(out,
            "{\n"
            "  \"name\": \"run\",\n"
            "  \"extremGraphs\": [\n\n"
            "    {\n"
            "      \"data\": {\n"
            "        \"firstNodeId\": \"n3\",\n"
            "        \"size\": 2\n"
            "      },\n"
            "\"nodes\": [\n"
            "{ \"data\": { \"id\": \"n3\", \"sequence\": \"ACGTA\", \"length\": 5 }},\n"
            "{ \"data\": { \"id\": \"n12\", \"sequence\": \"GTAAC\", \"length\": 5 }}\n"
            "],\n\"edges\": [\n"
            "\n{ \"data\":{ \"id\": \"e0\", \"source\": \"n3\",\"target\": \"n12\",\"direction\": \"FF\"}},\n"
            "{ \"data\":{ \"id\": \"e1\", \"source\": \"n12\",\"target\": \"n3\",\"direction\": \"RR\"}}"
            "\n]\n"
            "    },\n "
            "    {\n\n"
            "      \"data\": { \"firstNodeId\": \"n100\" },\n"
            "\"nodes\": [\n"
            "{ \"data\": { \"id\": \"n100\", \"sequence\": \"CCCCC\", \"length\": 5 }}\n"
            "],\n\"edges\": [\n"
            "\n{ \"data\":{ \"id\": \"e2\", \"source\": \"n100\",\"target\": \"n100\",\"direction\": \"FF\"}},\n"
            "{ \"data\":{ \"id\": \"e3\", \"source\": \"n100\",\"target\": \"n100\",\"direction\": \"RR\"}}"
            "\n]\n"
            "    },\n "
            "    {\n\n"
            "      \"nodes\": [ ]\n"
            "    }\n"
            "  ],\n\n"
            "  \"tail\": 1\n"
            "}\n");
}

TEST(GraphWriter, OutputGraphsStopsInsideAnUnfinishedGraph) {
  const std::string input = "{\n\"extremGraphs\": [\n{\n\"data\": {},\n\"nodes\": [\n";
  const std::vector<char> in(input.c_str(), input.c_str() + input.size() + 1);
  DBG g;
  add_node(g, "ACGTA", 1);
  std::vector<DBG *> graphs = {&g};
  std::string out;
  const std::string said =
      stdout_of([&] { out = capture([&](FILE *f) { DBG::output_graphs(in, f, 1, true, graphs); }); });
  EXPECT_EQ(said, "output graph coverage = true\nI have output 0 subgraphs\n");
  EXPECT_EQ(out, "{\n\"extremGraphs\": [\n\n{\n\"data\": {},\n");
}

}  // namespace
