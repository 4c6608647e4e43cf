/*
 * Runs the two graph loaders, load_json for single-graph files and load_fanbrook_json for
 * multi-graph files, on JSON text assembled in the tests, and checks the graphs, the standard
 * output and the failure messages. Small helpers join records into a file's text, put it into a
 * temporary file and capture what the loader prints while it reads. Loaders end the process on bad
 * input, so failing cases run under EXPECT_EXIT or run_captured. The later tests go the whole way
 * round: they write a graph, load it and compare written texts. A loaded graph belongs to the
 * test, which deletes it.
 */
#include "Loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "graph_test_util.h"

namespace {

using ::testing::ExitedWithCode;

// Loads a single-graph text; the "adding node" lines go to *printed.
DBG *load_single(const std::string &text, std::string *printed = nullptr) {
  // The TempFile object lasts only as long as this call, so the caller uses the returned graph
  // when the file object is already gone.
  TempFile f(text);
  // Capturing starts right before the load and is taken right after it, so the text holds the
  // loader's lines and none of the test's own.
  captured_output said(stdout);
  DBG *g = load_json(f.path());
  const std::string out = said.take();
  if (printed) *printed = out;
  return g;
}

// The multi-graph counterpart of load_single; the caller deletes each graph in the returned
// vector.
std::vector<DBG *> load_multi(const std::string &text, std::string *printed = nullptr) {
  TempFile f(text);
  captured_output said(stdout);
  std::vector<DBG *> graphs = load_fanbrook_json(f.path());
  const std::string out = said.take();
  if (printed) *printed = out;
  return graphs;
}

// Wraps ready-made JSON members as one record: "id": 1 becomes {"data": {"id": 1}}. Nothing is
// escaped or quoted here, so callers write the inner quotes themselves.
std::string node_json(const std::string &data) { return "{\"data\": {" + data + "}}"; }

std::string single(const std::string &nodes, const std::string &edges) {
  return "{\"nodes\": [" + nodes + "],\n \"edges\": [" + edges + "]}";
}

// The ids 5 and 9 differ from the positions 0 and 1, so an edge resolved by position instead of by
// id would show up. The members "length", "note" and "w" are extras that must not disturb the
// reading, and directions are given in upper and in lower case; mixed case is refused, see
// Failures.
TEST(LoadJson, BuildsNodesAndEdgesAsListed) {
  std::string printed;
  DBG *g = load_single(single(node_json("\"id\": 5, \"sequence\": \"ACGTA\", \"length\": 5") + "," +
                                  node_json("\"id\": 9, \"sequence\": \"GTAAC\", \"note\": 1.5"),
                              node_json("\"source\": 5, \"target\": 9, \"direction\": \"FF\"") + "," +
                                  node_json("\"source\": 9, \"target\": 5, \"direction\": \"rr\"") + "," +
                                  node_json("\"source\": 9, \"target\": 9, \"direction\": \"fr\", \"w\": true") + "," +
                                  node_json("\"source\": 5, \"target\": 5, \"direction\": \"RF\"")),
                       &printed);
  // The number printed after the sequence is the node's position in the graph, not its id: the
  // node with id 5 prints 0.
  EXPECT_EQ(printed, "adding node ACGTA = 0\nadding node GTAAC = 1\n");
  ASSERT_EQ(g->nodes.size(), 2u);
  Node_dbg *a = g->nodes[0], *b = g->nodes[1];
  EXPECT_EQ(a->id, 5);
  EXPECT_STREQ(a->fragment.sequence, "ACGTA");
  EXPECT_EQ(b->id, 9);
  // Edges stay in file order within their source node. Records 1 and 4 leave node 5, so they
  // become its edges 0 (FF) and 1 (RF); records 2 and 3 leave node 9.
  ASSERT_EQ(a->edges.size(), 2u);
  EXPECT_EQ(a->edges[0]->target_node, b);
  EXPECT_EQ(a->edges[0]->label, FF);
  EXPECT_EQ(a->edges[1]->target_node, a);
  EXPECT_EQ(a->edges[1]->label, RF);
  ASSERT_EQ(b->edges.size(), 2u);
  EXPECT_EQ(b->edges[0]->label, RR);
  EXPECT_EQ(b->edges[1]->label, FR);
  EXPECT_EQ(b->edges[1]->target_node, b);
  // Loading alone gives an edge no counter; tests that count call alloc_coverage first.
  EXPECT_EQ(a->edges[0]->counter, kUncounted);
  delete g;
}

TEST(LoadJson, MissingMembersTakeTheValueReadLast) {
  // An edge's "id" names nothing. The second edge has no direction: it keeps
  // FR.
  DBG *g = load_single(single(node_json("\"id\": 5, \"sequence\": \"ACGTA\"") + "," +
                                  node_json("\"id\": 6, \"sequence\": \"GTAAC\""),
                              node_json("\"id\": 77, \"source\": 5, \"target\": 5, \"direction\": \"FR\"") + "," +
                                  node_json("\"source\": 5, \"target\": 6")));
  ASSERT_EQ(g->nodes.size(), 2u);
  ASSERT_EQ(g->nodes[0]->edges.size(), 2u);
  EXPECT_EQ(g->nodes[0]->edges[0]->label, FR);
  // The label comes from the record before, so the result depends on the order of the records:
  // with the two edges swapped, the one without a direction would have no earlier value to keep.
  EXPECT_EQ(g->nodes[0]->edges[1]->label, FR);
  EXPECT_EQ(g->nodes[0]->edges[1]->target_node, g->nodes[1]);
  delete g;
}

// "e0" would be refused as a node id, being neither an integer nor n<number>. An edge's own id
// must therefore not go through the check that node ids, sources and targets get.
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

// A walk that calls itself once per level would need 300000 stack frames; on a stack of 8 MiB that
// leaves about 28 bytes for each, so it would overflow. The nested lists hold no record, hence no
// node.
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
    // Searched for within the error output, so only the patterns with both ^ and $ fix the whole
    // message. The name of the temporary file changes, which is why [^ ]* takes its place.
    std::string stderr_regex;
  };
  // The cases also fix which fault is reported when several are possible. In the first one neither
  // id 3 nor id 4 exists and the message names the source, 3. The node without an id takes over
  // the 5 read before it, which then counts as a repeated id.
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
      // The whole text is checked before any record: a fault in the text
      // wins over one in a record before it.
      {single(node_json("\"id\": 4, \"sequence\": \"ACGTA\"") + "," + node_json("\"id\": 4, \"sequence\": \"GTAAC\""),
              node_json("\"source\": 4, \"target\": 4, \"direction\": ff")),
       1, "^Error loading the de bruijn graph in /tmp/verilap_test_[^ ]* at line 2: Unknown identifier\nff\\}\\}\\]\\}\n\n$"},
      // Ids: each node's own integer, given once.
      {single(node_json("\"id\": 4, \"sequence\": \"ACGTA\"") + "," + node_json("\"id\": 4, \"sequence\": \"GTAAC\""),
              ""),
       1, "^Error in graph file /tmp/verilap_test_[^ ]*: node id 4 given twice; exit\n$"},
      {single(node_json("\"id\": 5, \"sequence\": \"ACGTA\"") + "," + node_json("\"sequence\": \"GTAAC\""), ""), 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: a node record without \"id\" takes id 5, already a node's; "
       "exit\n$"},
      {single(node_json("\"id\": \"x12\", \"sequence\": \"ACGTA\""), ""), 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: node id \"x12\" is neither an integer nor of the form "
       "n<number>; exit\n$"},
      {single(node_json("\"id\": 1.5, \"sequence\": \"ACGTA\""), ""), 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: node id is not an integer; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), node_json("\"source\": \"n1x\", \"target\": 1")), 1,
       ": edge source \"n1x\" is neither an integer nor of the form n<number>; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), node_json("\"source\": 1, \"target\": null")), 1,
       ": edge target is not an integer; exit\n$"},
      // The nodes list.
      {"{\"foo\": 1}", 1, "^Error in graph file /tmp/verilap_test_[^ ]*: no \"nodes\" list; exit\n$"},
      {"{\"nodes\": 3, \"edges\": []}", 1, ": no \"nodes\" list; exit\n$"},
  };
  // EXPECT_EXIT runs the load in a child process, so the loader's exit ends only the child and the
  // loop goes on to the next case.
  for (const Case &c : cases) {
    TempFile f(c.text);
    EXPECT_EXIT(load_json(f.path()), ExitedWithCode(c.status), c.stderr_regex) << c.text;
  }
  EXPECT_EXIT(load_json("/nonexistent/graph.json"), ExitedWithCode(1), "/nonexistent/graph.json");
}

// A graph of a multi-graph file; its "data" object names its first node.
std::string multi_graph(const std::string &nodes, const std::string &edges, const std::string &first = "n1") {
  // "data" is placed first because the loader demands it before "nodes" and "edges"; cases that
  // break this order spell out their text by hand. The default first node n1 must exist in the
  // graph, so graphs with other ids pass their own.
  return "{\"data\": {\"firstNodeId\": \"" + first + "\"}, \"nodes\": [" + nodes + "], \"edges\": [" + edges + "]}";
}

// String ids are compared by their number. The node is declared as "n08" and the edges call it
// "n8"; both give 8, so they meet. "n-2" shows that the number may be negative.
TEST(LoadFanbrookJson, ReadsEveryGraphWithStringIds) {
  std::string printed;
  std::vector<DBG *> graphs = load_multi(
      "{\"version\": 2, \"extremGraphs\": [" +
          multi_graph(node_json("\"id\": \"n7\", \"sequence\": \"ACGTA\"") + "," +
                          node_json("\"id\": \"n08\", \"sequence\": \"GTAAC\"") + "," +
                          node_json("\"id\": \"n-2\", \"sequence\": \"TTTTT\""),
                      node_json("\"id\": \"e0\", \"source\": \"n7\", \"target\": \"n8\", \"direction\": \"FF\"") + "," +
                          node_json("\"id\": \"e1\", \"source\": \"n8\", \"target\": \"n7\", \"direction\": \"RR\""),
                      "n8") +
          "," + multi_graph(node_json("\"id\": \"n3\", \"sequence\": \"CCCCC\""), "", "n3") +
          "], \"nodes\": [" + node_json("\"id\": \"n1\", \"sequence\": \"AAAAA\"") + "]}",
      &printed);
  // The top-level "nodes" list adds nothing to the count of 2. The whole output is compared, so
  // this loader must not print "adding node" lines as load_json does.
  EXPECT_EQ(printed, "DONE, read 2 graphs \n");
  ASSERT_EQ(graphs.size(), 2u);
  ASSERT_EQ(graphs[0]->nodes.size(), 3u);
  EXPECT_EQ(graphs[0]->nodes[0]->id, 7);
  EXPECT_EQ(graphs[0]->nodes[1]->id, 8);
  EXPECT_EQ(graphs[0]->nodes[2]->id, -2);
  EXPECT_STREQ(graphs[0]->nodes[1]->fragment.sequence, "GTAAC");
  ASSERT_EQ(graphs[0]->nodes[0]->edges.size(), 1u);
  EXPECT_EQ(graphs[0]->nodes[0]->edges[0]->target_node, graphs[0]->nodes[1]);
  EXPECT_EQ(graphs[0]->nodes[1]->edges[0]->label, RR);
  ASSERT_EQ(graphs[1]->nodes.size(), 1u);  // nodes outside "extremGraphs" are ignored
  EXPECT_EQ(graphs[1]->nodes[0]->id, 3);
  for (DBG *g : graphs) delete g;
}

// An empty list is valid input and gives no graphs, whereas a file without the list ends the
// process, as the last case of Failures shows.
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
  // A valid record, so in the cases that use it the fault lies elsewhere in the text.
  const std::string a = node_json("\"id\": \"n1\", \"sequence\": \"A\"");
  const std::vector<Case> cases = {
      {"{\"extremGraphs\": [{\"nodes\": [" + a + "]}]}", 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: graph 0 has no \"data\" object before its \"nodes\" and "
       "\"edges\"; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(a, "") + ", {\"nodes\": [], \"data\": {}}]}", 1,
       ": graph 1 has no \"data\" object before its"},
      {"{\"extremGraphs\": [" + multi_graph(node_json("\"id\": \"n1\""), "") + "]}", 1,
       ": graph 0: node record \\(id 1\\) without \"sequence\"; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(a, node_json("\"source\": \"n1\", \"target\": \"n2\", \"direction\": \"FF\"")) +
           "]}",
       1, "^cannot find node with id 2 in the graph; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(a, node_json("\"source\": \"n1\", \"target\": \"n1\", \"direction\": \"rF\"")) +
           "]}",
       1, "^Unrecognized direction rF\n$"},
      {"{\n\"extremGraphs\": [\n}", 1,
       "^Error loading the de bruijn graph in /tmp/verilap_test_[^ ]* at line 3: Mismatch closing brace/bracket\n$"},
      {" \n\t ", 1, "^graph file /tmp/verilap_test_[^ ]* is empty\n$"},
      {"{\"extremGraphs\": [" +
           multi_graph(node_json("\"id\": \"n7\", \"sequence\": \"ACGTA\"") + "," +
                           node_json("\"id\": \"n007\", \"sequence\": \"GTAAC\""),
                       "", "n7") +
           "]}",
       1, ": graph 0: node id 7 given twice; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(node_json("\"id\": 7, \"sequence\": \"ACGTA\""), "") + "]}", 1,
       ": graph 0: node id is not a string such as \"n12\", as multi-graph files \\(-M\\) give; exit\n$"},
      {"{\"extremGraphs\": [{\"data\": {}, \"edges\": []}, " + multi_graph(a, "") + "]}", 1,
       "^Error in graph file /tmp/verilap_test_[^ ]*: graph 0 has no \"nodes\" list; exit\n$"},
      {"{\"extremGraphs\": [" + multi_graph(a, "") + ", {\"data\": {}}]}", 1, ": graph 1 has no \"nodes\" list; exit\n$"},
      {single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), ""), 1,
       ": no \"extremGraphs\" list of graphs \\(-M reads multi-graph files\\); exit\n$"},
  };
  for (const Case &c : cases) {
    TempFile f(c.text);
    EXPECT_EXIT(load_fanbrook_json(f.path()), ExitedWithCode(c.status), c.stderr_regex) << c.text;
  }
}

// Ids name a node of the graph, within the range of a node id, in the form
// each kind of file gives them; the message names the file, the graph and
// the id.
TEST(LoadGraphs, NodeIdsAreValidated) {
  // The flag picks the loader. The message is only the part between the file name and "; exit",
  // and it is compared exactly, not as a pattern.
  struct Case {
    bool multi;
    std::string text, message;
  };
  const std::string a = node_json("\"id\": \"n1\", \"sequence\": \"A\"");
  // The id goes in as raw JSON, so callers supply its quotes. None of these ids is the default
  // first node n1, yet the expected message is about the id itself: ids must be checked before
  // firstNodeId is looked up.
  auto one_graph = [](const std::string &id) {
    return "{\"extremGraphs\": [" + multi_graph(node_json("\"id\": " + id + ", \"sequence\": \"ACGTA\""), "") + "]}";
  };
  // The range is that of a 32-bit signed integer: 2147483648 is one above it and -2147483649 one
  // below. 4294967297 is 2^32 + 1, which would turn into the harmless-looking id 1 if it were cut
  // to 32 bits before the check.
  const std::vector<Case> cases = {
      {false, single(node_json("\"id\": 2147483648, \"sequence\": \"ACGTA\""), ""),
       "node id 2147483648 is out of the range of node ids"},
      {false, single(node_json("\"id\": -2147483649, \"sequence\": \"ACGTA\""), ""),
       "node id -2147483649 is out of the range of node ids"},
      {false, single(node_json("\"id\": 4294967297, \"sequence\": \"ACGTA\""), ""),
       "node id 4294967297 is out of the range of node ids"},
      {false,
       single(node_json("\"id\": 1, \"sequence\": \"ACGTA\""), node_json("\"source\": 1, \"target\": 99999999999")),
       "edge target 99999999999 is out of the range of node ids"},
      {false, single(node_json("\"id\": \"n2147483648\", \"sequence\": \"ACGTA\""), ""),
       "node id \"n2147483648\" is out of the range of node ids"},
      {true, one_graph("\"x1\""), "graph 0: node id \"x1\" is not of the form n<number>"},
      {true, one_graph("\"nabc\""), "graph 0: node id \"nabc\" is not of the form n<number>"},
      {true, one_graph("\"n\""), "graph 0: node id \"n\" is not of the form n<number>"},
      {true, one_graph("\"n12x\""), "graph 0: node id \"n12x\" is not of the form n<number>"},
      {true, one_graph("\"n-2147483649\""), "graph 0: node id \"n-2147483649\" is out of the range of node ids"},
      {true, "{\"extremGraphs\": [" + multi_graph(a, "") + "," + multi_graph(a, "", "n2") + "]}",
       "graph 1: firstNodeId \"n2\" names no node of the graph"},
      {true, "{\"extremGraphs\": [" + multi_graph(a, "", "12") + "]}", "graph 0: firstNodeId \"12\" names no node of the graph"},
      {true, "{\"extremGraphs\": [" + multi_graph(a, node_json("\"source\": \"n1\", \"target\": \"y1\"")) + "]}",
       "graph 0: edge target \"y1\" is not of the form n<number>"},
  };
  for (const Case &c : cases) {
    TempFile f(c.text);
    // Here the path is at hand when the message is compared, so the full error text can be checked
    // without a pattern.
    const step_output r = run_captured([&] {
      if (c.multi)
        load_fanbrook_json(f.path());
      else
        load_json(f.path());
    });
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.err, "Error in graph file " + std::string(f.path()) + ": " + c.message + "; exit\n") << c.text;
  }
}

// A record holds one "data" object, in both kinds of file.
TEST(LoadGraphs, RecordWithTwoDataObjectsIsRefused) {
  // Each of the two objects would make a valid node by itself, so a loader that kept just the
  // first or the last would drop a node without a word.
  const std::string two = "{\"data\": {\"id\": 1, \"sequence\": \"ACGTA\"}, \"data\": {\"id\": 2, \"sequence\": \"A\"}}";
  TempFile s(single(two, ""));
  step_output r = run_captured([&] { load_json(s.path()); });
  EXPECT_EQ(r.status, 1);
  // Records are counted from 1, unlike graphs, which are counted from 0: the multi-graph message
  // below reads "graph 0: edge record 1".
  EXPECT_EQ(r.err, "Error in graph file " + std::string(s.path()) + ": node record 1 has two \"data\" objects; exit\n");
  TempFile m("{\"extremGraphs\": [" +
             multi_graph(node_json("\"id\": \"n1\", \"sequence\": \"A\""),
                         "{\"data\": {\"source\": \"n1\", \"target\": \"n1\", \"direction\": \"FF\"}, \"data\": {}}") +
             "]}");
  // The second object is empty this time; it is refused all the same, so the rule does not depend
  // on what the object holds.
  r = run_captured([&] { load_fanbrook_json(m.path()); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error in graph file " + std::string(m.path()) +
                       ": graph 0: edge record 1 has two \"data\" objects; exit\n");
}

// The graph this program writes loads again: "n<number>" ids keep their
// numbers, and the coverage lists of the earlier run are passed over.
TEST(LoadJson, ReadsTheGraphItWrites) {
  DBG written;
  Node_dbg *x = add_node(written, "ACGTAC", -4);
  // The largest id the loader takes; one more is refused in NodeIdsAreValidated. The other node's
  // negative id covers the sign in "n<number>".
  Node_dbg *y = add_node(written, "GTACGG", 2147483647);
  add_pair(x, y, FR);
  add_pair(y, y, FF);
  // The setters below find their counters through counters_at and the edge's counter, so this has
  // to come after the last node and edge are added and before any counter is set.
  written.alloc_coverage(2);
  // Counters other than zero give the first writing real coverage values that the loader then has
  // to pass over.
  set_node_counter(written, x, 1, 3, 7);
  set_edge_counter(written, x->edges[0], 0, 3);
  int edge_counter = 0;
  const std::string text = capture([&](FILE *f) { written.output_graph(f, 2, edge_counter, true, true, 1); });
  std::string printed;
  DBG *g = load_single(text, &printed);
  EXPECT_EQ(printed, "adding node ACGTAC = 0\nadding node GTACGG = 1\n");
  ASSERT_EQ(g->nodes.size(), 2u);
  // Coverage is not taken from the file, so the loaded graph needs counters of its own, for the
  // same 2 read sets, before it is written.
  g->alloc_coverage(2);
  int again_counter = 0;
  // The graph in memory still holds the counters 7 and 3 while the loaded one has none set, so
  // both are written with false where the first writing passed true. Each writing starts an edge
  // counter of its own at 0, because a count carried over from an earlier writing could make equal
  // graphs differ.
  EXPECT_EQ(capture([&](FILE *f) { g->output_graph(f, 2, again_counter, false, true, 1); }),
            capture([&](FILE *f) {
              int n = 0;
              written.output_graph(f, 2, n, false, true, 1);
            }));
  delete g;
}

// A multi-graph file this program wrote loads again, and written again gives
// the same graphs (the rewriting adds a blank line and a space around each
// graph's attributes on every pass).
TEST(LoadFanbrookJson, ReadsTheGraphsItWrites) {
  // One pass of load, count and write. The second pass reads the output of the first and sets the
  // same counter again, so coverage left over from the first pass would show up as a difference.
  auto rewrite = [](const std::string &text) {
    TempFile f(text);
    graph_file_bytes bytes;
    // Must be set before the load: output_graphs below works from this kept text of the file
    // together with the graphs.
    bytes.keep_text = true;
    captured_output said(stdout);
    std::vector<DBG *> graphs = load_fanbrook_json(f.path(), &bytes);
    for (DBG *g : graphs) g->alloc_coverage(1);
    // The first node, ACGTA, has 5 letters; one position with 5 and four with 0 average 5 / 5 =
    // 1.00, the value looked for at the end of the test.
    set_node_counter(*graphs[0], graphs[0]->nodes[0], 0, 1, 5);
    const std::string out = capture([&](FILE *o) { DBG::output_graphs(bytes.text, o, 1, true, graphs, 1); });
    for (DBG *g : graphs) delete g;
    return out;
  };
  // Removes blanks inside strings too, which hides nothing here because the ids and sequences
  // contain none. The cast is needed since isspace is undefined for negative char values.
  auto without_blanks = [](std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return isspace(static_cast<unsigned char>(c)); }),
            s.end());
    return s;
  };
  // One member a line, as the writer of this program and Fanbrook lay files out.
  const std::string once = rewrite(
      "{\n"
      "  \"extremGraphs\": [\n"
      "    {\n"
      "      \"data\": { \"firstNodeId\": \"n7\" },\n"
      "      \"nodes\": [\n"
      "        " + node_json("\"id\": \"n7\", \"sequence\": \"ACGTA\"") + ",\n"
      "        " + node_json("\"id\": \"n8\", \"sequence\": \"GTAAC\"") + "\n"
      "      ],\n"
      "      \"edges\": [\n"
      "        " + node_json("\"source\": \"n7\", \"target\": \"n8\", \"direction\": \"FF\"") + ",\n"
      "        " + node_json("\"source\": \"n8\", \"target\": \"n7\", \"direction\": \"RR\"") + "\n"
      "      ]\n"
      "    },\n"
      "    {\n"
      "      \"data\": { \"firstNodeId\": \"n3\" },\n"
      "      \"nodes\": [\n"
      "        " + node_json("\"id\": \"n3\", \"sequence\": \"CCCCC\"") + "\n"
      "      ],\n"
      "      \"edges\": [ ]\n"
      "    }\n"
      "  ]\n"
      "}\n");
  const std::string twice = rewrite(once);
  EXPECT_EQ(without_blanks(twice), without_blanks(once));
  EXPECT_NE(once.find("\"avg_coverage\": 1.00"), std::string::npos);  // the counters of this pass only
}

// A graph loaded in one go (nodes, edges and sequences in blocks of their
// own) edits and writes as the same graph built node by node: removals free
// block nodes and edges, merges grow sequences out of the block and make
// edges one by one beside the block's.
TEST(LoadJson, LoadedGraphEditsAsTheGraphBuiltNodeByNode) {
  // The seed is fixed, so a failing round comes back when the test is run again.
  std::mt19937 random(25);
  // Gives a number from 0 to n - 1. n must be at least 1, since n - 1 would wrap around for 0; the
  // callers keep to this because each graph has at least one node.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  for (int round = 0; round < 200; round++) {
    DBG hand;
    const size_t n = 1 + pick(12);
    for (size_t i = 0; i < n; i++) {
      std::string sequence;
      // Sequences have 3 to 10 letters; the length is drawn once, when the loop starts.
      for (size_t l = 3 + pick(8); l > 0; l--) sequence += "ACGT"[pick(4)];
      // Ids have gaps and never repeat, as the loader refuses repeats. Node i gets an id between
      // 13i - 3 and 13i + 9, and these ranges do not overlap: i = 0, 1, 2, 3 give -3, 17, 24, 44.
      add_node(hand, sequence.c_str(), static_cast<int>(i * 7 % 13) - 3 + 13 * static_cast<int>(i));
    }
    // Draws 0 to 2n - 1 pairs with repetition, so loops and several edges between the same two
    // nodes can occur.
    for (size_t pairs = pick(2 * n); pairs > 0; pairs--)
      add_pair(hand.nodes[pick(n)], hand.nodes[pick(n)], static_cast<uint8_t>(pick(4)));
    std::string nodes, edges;
    for (const Node_dbg *x : hand.nodes) {
      nodes += (nodes.empty() ? "" : ",\n") + node_json("\"id\": " + std::to_string(x->id) + ", \"sequence\": \"" +
                                                         x->fragment.sequence + "\"");
      // Both directions of a pair are listed, because the loader adds just the edges it reads and
      // makes no reverse ones. Following each node's own edge order keeps that order in the loaded
      // graph, and the comparison of texts needs it.
      for (const Edge_dbg *e : x->edges)
        edges += (edges.empty() ? "" : ",\n") +
                 node_json("\"source\": " + std::to_string(x->id) + ", \"target\": " +
                           std::to_string(e->target_node->id) + ", \"direction\": \"" + label_text(e->label) + "\"");
    }
    DBG *loaded = load_single(single(nodes, edges));
    // Written with false as in ReadsTheGraphItWrites; no counters are allocated in this test.
    auto written = [](DBG &g) {
      int counter = 0;
      return capture([&](FILE *f) { g.output_graph(f, 1, counter, false, true, 1); });
    };
    // Checked before the edits, so that a difference found after them comes from the edits and not
    // from the load.
    ASSERT_EQ(written(*loaded), written(hand));
    // Drawn once, outside the loop: a draw for each graph could remove different nodes from the
    // two.
    const int removed = static_cast<int>(pick(n));
    // Both graphs go through the same steps in the same order, which is what makes their texts
    // comparable afterwards.
    for (DBG *g : {loaded, &hand}) {
      g->remove_node(removed);
      g->simplify_simple_paths_couples(3);
      g->depth_first_clean();
    }
    EXPECT_EQ(written(*loaded), written(hand)) << nodes << "\n" << edges;
    // Deleting the graph after its edits also runs its destructor on what the removals and merges
    // left behind, in each round.
    delete loaded;
  }
}

}  // namespace
