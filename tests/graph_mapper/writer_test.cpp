/*
 * Checks the JSON text that the graph writer produces for de Bruijn graphs, and the edge numbering
 * that goes with it. One test builds random graphs and compares the text with that of a plain
 * reference writer; the others spell out the expected text for small hand-made graphs. The
 * single-graph tests go through write_graph, which captures what output_graph writes to a FILE and
 * hands the edge counter back to the caller. The last tests work on whole lines and files:
 * rewriting a "firstNodeId" line, and replacing the node and edge lists inside a multi-graph file
 * while the rest is copied.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "DeBruijnGraph.h"
#include "graph_test_util.h"
#include "nucleotide.h"
#include "plain_writer.h"

namespace {

// With a null counter, edges are numbered from 0 and the final number is dropped. Otherwise the
// caller's variable supplies the first edge number and holds the next free one afterwards, so a
// test can check how far the numbering ran.
std::string write_graph(const DBG &g, int read_sets, bool coverage, bool wrap, int *counter = nullptr,
                        int threads = 1) {
  int local = 0;
  int &edge_counter = counter ? *counter : local;
  return capture([&](FILE *f) { g.output_graph(f, read_sets, edge_counter, coverage, wrap, threads); });
}

// Random graphs, small and large enough to be written in several chunks, with
// random counters: the text is that of the plain printf writer, on any number
// of threads, in both modes.
TEST(GraphWriterReference, RandomGraphs) {
  // The seed is fixed, so a failing round can be reproduced by running the test again.
  std::mt19937 gen(7);
  auto below = [&](unsigned n) { return static_cast<int>(gen() % n); };
  for (int round = 0; round < 40; round++) {
    // Rounds 9, 19, 29 and 39 are large, with 3000 to 5999 nodes. The others have 0 to 11 nodes,
    // so an empty graph can come up too.
    const bool large = round % 10 == 9;
    const int nodes = large ? 3000 + below(3000) : below(12);
    const int sets = 1 + below(3);
    DBG g;
    for (int i = 0; i < nodes; i++) {
      std::string text;
      for (int n = below(large ? 300 : 40); n > 0; n--) text += "ACGTN"[below(5)];
      // About one id in five is zero or negative, down to -999999, and the rest go up to
      // 1999999999, so the number formatting meets signs and many digit counts. A sequence may be
      // empty, as the length drawn above can be 0.
      add_node(g, text.c_str(), below(5) == 0 ? -below(1000000) : below(2000000000));
    }
    // The + 1 keeps the modulus above zero for a graph without nodes. The draw is then below(1),
    // which is 0, so the loop body and its below(nodes) are not reached with nodes equal to 0.
    for (int i = below(3 * nodes + 1); i > 0; i--)
      add_pair(g.nodes[below(nodes)], g.nodes[below(nodes)], static_cast<uint8_t>(below(4)));
    g.alloc_coverage(sets);
    for (Node_dbg *n : g.nodes) {
      // A third of the nodes get counters over the full range 0 to 255. The others stay below a
      // small bound of 1 to 8, and a bound of 1 makes all the counters of that node zero.
      const int top = below(3) == 0 ? 256 : 1 + below(8);
      for (int j = 0; j < sets; j++)
        for (int p = 0; p < n->fragment.length; p++) set_node_counter(g, n, j, p, static_cast<unsigned>(below(top)));
      for (Edge_dbg *e : n->edges)
        for (int j = 0; j < sets; j++) set_edge_counter(g, e, j, static_cast<unsigned>(below(256)));
    }
    for (bool coverage : {true, false}) {
      // Numbering starts at the round number, so the writers are also compared with first edge
      // numbers other than 0. The plain writer advances plain_counter, which then serves as the
      // expected end value.
      int plain_counter = round, counter = round;
      const std::string expected =
          capture([&](FILE *f) { plain_output_graph(g, f, sets, plain_counter, coverage, round % 2); });
      for (int threads : {1, 3, 15}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", threads " + std::to_string(threads));
        // The previous thread count left the counter advanced. Without this reset the next text
        // would start with higher edge ids than the expected one.
        counter = round;
        ASSERT_EQ(write_graph(g, sets, coverage, round % 2, &counter, threads), expected);
        EXPECT_EQ(counter, plain_counter);
      }
    }
  }
}

// An empty edge list still gets the line break before its first edge and the one after its last,
// hence the blank line between its brackets. The wrap flag decides whether the outer braces are
// written.
TEST(GraphWriter, EmptyGraph) {
  DBG g;
  EXPECT_EQ(write_graph(g, 1, true, true), "{\n\"nodes\": [\n],\n\"edges\": [\n\n]}");
  EXPECT_EQ(write_graph(g, 1, false, false), "\"nodes\": [\n],\n\"edges\": [\n\n]");
}

// Coverage is off, so the two read sets leave no trace in the text and the counters need not be
// allocated.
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

// Two pairs make four edges, so a counter starting at 5 gives e5 to e8 and ends at 9. Edges come
// out node by node: one from n1, two from n2, one from n4. Node n3 has none and must leave neither
// a stray comma nor a gap in the numbers. The mate of an FF edge is RR, while the mate of an RF
// edge is RF again.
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

// Node averages have two decimals and edge counters are plain integers. For n1 the first set gives
// (1 + 2 + 3 + 3) / 4 = 2.25, and the second, with a single position at 255, gives 255 / 4 =
// 63.75. The empty sequence of n2 must yield 0.00 although there is no length to divide by.
// Counters that are not set here are expected to read 0.
TEST(GraphWriter, CoverageModeWithTwoReadSets) {
  DBG g;
  Node_dbg *x = add_node(g, "ACGT", 1);
  Node_dbg *y = add_node(g, "", 2);
  add_pair(x, y, FR);
  g.alloc_coverage(2);
  const uint8_t row0[4] = {1, 2, 3, 3};
  for (int p = 0; p < 4; p++) set_node_counter(g, x, 0, p, row0[p]);
  set_node_counter(g, x, 1, 2, 255);
  set_edge_counter(g, x->edges[0], 0, 7);
  set_edge_counter(g, y->edges[0], 1, 255);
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

// The id written is that of the node stored first, 7 here, and not the smallest one. The line may
// shrink or grow with the number of digits, and the other id on the same line must stay.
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
  // Lines with another key, or with a value that does not start with "n" and a number, are left as
  // they are.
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
  // The extra element is the terminating NUL of the string, which becomes the last byte of the
  // buffer.
  const std::vector<char> in(input.c_str(), input.c_str() + input.size() + 1);
  DBG g0, g1;
  Node_dbg *a = add_node(g0, "ACGTA", 3);
  Node_dbg *b = add_node(g0, "GTAAC", 12);
  add_pair(a, b, FF);
  Node_dbg *c = add_node(g1, "CCCCC", 100);
  // A pair from a node to itself still gives two edges, FF and RR, so the second graph takes e2
  // and e3 after e0 and e1 of the first.
  add_pair(c, c, FF);
  std::vector<DBG *> graphs = {&g0, &g1};
  std::string out;
  const std::string said =
      stdout_of([&] { out = capture([&](FILE *f) { DBG::output_graphs(in, f, 1, false, graphs, 1); }); });
  // The count is 3 although two graphs were loaded: the copied third object is counted as well.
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

// The input ends right after the node list opens. The lines before that list are copied, but
// neither the list nor the loaded node is written, and the unfinished object is not counted.
TEST(GraphWriter, OutputGraphsStopsInsideAnUnfinishedGraph) {
  const std::string input = "{\n\"extremGraphs\": [\n{\n\"data\": {},\n\"nodes\": [\n";
  const std::vector<char> in(input.c_str(), input.c_str() + input.size() + 1);
  DBG g;
  add_node(g, "ACGTA", 1);
  std::vector<DBG *> graphs = {&g};
  std::string out;
  const std::string said =
      stdout_of([&] { out = capture([&](FILE *f) { DBG::output_graphs(in, f, 1, true, graphs, 1); }); });
  EXPECT_EQ(said, "output graph coverage = true\nI have output 0 subgraphs\n");
  EXPECT_EQ(out, "{\n\"extremGraphs\": [\n\n{\n\"data\": {},\n");
}

}  // namespace
